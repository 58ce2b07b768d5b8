#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/btree_record_index.h"
#include "engine/support/memory_page_store.h"

namespace testsupport {

// Records kept in a map by RowID, for record indexes that read records behind truncated keys.
class MapRecordSource : public engine::RecordSource {
public:
    std::map<engine::RowId, std::vector<std::byte>> rows;
    bool failReads = false;

    bool readRecord(engine::RowId row, std::span<std::byte> record) override;
};

// Builds memory records of a field list: null bitmap (all NULL to start), then the fields.
class RecordBuilder {
public:
    explicit RecordBuilder(const engine::FieldDefs& fields);

    std::vector<std::byte> blank() const;
    // Stores `utf8` in an 8-bit string field by the 8-bit text rule, or as UTF-16 in a wide one.
    void setText(std::vector<std::byte>& record, int fieldNo, std::string_view utf8) const;
    // Stores raw bytes (already in the field's memory format).
    void setBytes(std::vector<std::byte>& record, int fieldNo, std::span<const std::byte> value) const;
    void setInt32(std::vector<std::byte>& record, int fieldNo, std::int32_t v) const;
    std::string text(std::span<const std::byte> record, int fieldNo) const;

private:
    void clearNull(std::vector<std::byte>& record, int fieldNo) const;

    const engine::FieldDefs& fields_;
    std::vector<std::size_t> offsets_;
    std::size_t size_ = 0;
};

// A field made for tests: `dataType` of `size`.
std::unique_ptr<engine::FieldDef> makeField(std::string name, engine::DataType dataType, std::int32_t size = 0);
// The dictionary schema: Word STRING 240, Transl FORMATTEDMEMO.
engine::FieldDefs dictionaryFields();
// An index on the columns `names` (MaxIndexedSize 20 each).
engine::IndexDef makeIndex(std::vector<std::string> names, bool unique = false);

// A record index over in-memory pages, whose records live in a MapRecordSource. Rows are
// numbered by the test; field 0 is the text (or number) most tests key on.
struct RecordIndexFixture {
    MemoryPageStore store;
    engine::FieldDefs fields;
    engine::IndexDef def;
    MapRecordSource records;
    RecordBuilder builder;
    std::unique_ptr<engine::BTreeRecordIndex> index;

    RecordIndexFixture(engine::FieldDefs f, engine::IndexDef d, std::int32_t pageSize = 4096);
    RecordIndexFixture(const RecordIndexFixture&) = delete;
    RecordIndexFixture& operator=(const RecordIndexFixture&) = delete;

    // A record whose field 0 holds `word`.
    std::vector<std::byte> wordRecord(std::string_view word) const;
    // Stores a record with field 0 = `word` at `row` and inserts its entry.
    void addWord(std::string_view word, engine::RowId row);
    void addRecord(std::vector<std::byte> record, engine::RowId row);
    // Deletes the entry and the record of `row`.
    void removeRow(engine::RowId row);
    // RowIDs in index order, walking forward with next().
    std::vector<engine::RowId> rowsInOrder();
    // Field 0 of the records in index order.
    std::vector<std::string> wordsInOrder();
    std::string wordAt(const engine::KeyPath& path);
};

engine::RowId row(std::int32_t n);

} // namespace testsupport
