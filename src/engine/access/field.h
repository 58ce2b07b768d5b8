#pragma once

#include <string>

#include "engine/access/table_storage.h"
#include "engine/storage/field_def.h"

namespace engine {

class Table;

// One field of an open table's current record, read and written as text. String fields hold
// text by the 8-bit rule; memo and BLOB fields hold their bytes unchanged (a formatted memo's
// rich text byte for byte); numbers are shown in decimal.
class Field {
public:
    Field(Table& table, const FieldDef& def, std::size_t index) : table_(table), def_(def), index_(index) {}

    const std::string& fieldName() const { return def_.name; }
    const FieldDef& definition() const { return def_; }
    std::size_t index() const { return index_; }

    bool isNull() const;
    // The value as text (UTF-8 for string fields, the stored bytes for memos); "" for NULL.
    std::string asString() const;
    // Sets the value from text. The table must be in edit or insert state; a text that does
    // not fit a numeric field throws.
    void setAsString(const std::string& text);
    void clear();

    // The value as stored in the record.
    const FieldValue& value() const;

private:
    Table& table_;
    const FieldDef& def_;
    std::size_t index_;
};

// Converts text to a field's stored value and back (shared by fields and key searches).
FieldValue storedValueFromText(const FieldDef& def, const std::string& text);
std::string textFromStoredValue(const FieldDef& def, const FieldValue& value);

} // namespace engine
