#pragma once

#include <optional>
#include <string>

#include "engine/access/table_storage.h"
#include "engine/storage/field_def.h"
#include "tools/vkdb/json_line.h"

namespace vkdb {

// How the tool writes and reads the values of a field outside the file.
enum class ValueForm {
    Text,      // STRING and CHAR (8-bit rule) and memos: UTF-8 text
    Integer,   // whole numbers, exact
    Real,      // SINGLE, FLOAT, CURRENCY
    Logical,
    Bytes,     // BLOBs, BYTES, wide texts and anything else: the stored bytes as they are
    Other,     // dates and times: written as the engine shows them, not read back
};
ValueForm valueFormOf(const engine::FieldDef& def);

// The field's value as UTF-8 text when its form is Text (memos by the 8-bit rule).
std::string textOf(const engine::FieldDef& def, const engine::FieldValue& value);

// The field's value as a JSON value: null for NULL, texts as strings, numbers exactly, logical
// values as true/false, bytes in base64.
std::string jsonOf(const engine::FieldDef& def, const engine::FieldValue& value);

// The text to give the field object (Field::setAsString) for a JSON value, nullopt for null.
// Texts are turned into their stored 8-bit form (memos too); base64 is decoded for bytes.
// Throws std::invalid_argument when the value does not suit the field (a text too long for a
// STRING, a string for a number, bad base64, a field the tool cannot read).
std::optional<std::string> fieldTextOfJson(const engine::FieldDef& def, const JsonValue& v);

// Throws std::invalid_argument when `utf8` stored in STRING field `def` would not fit it.
void checkFits(const engine::FieldDef& def, const std::string& utf8);

} // namespace vkdb
