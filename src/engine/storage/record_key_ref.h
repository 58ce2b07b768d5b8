#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/storage/btree_key_ref.h"
#include "engine/storage/field_def.h"
#include "engine/storage/index_def.h"
#include "engine/storage/record_source.h"

namespace engine {

// The keys of a record index: one part per index column, each a null byte (1 = NULL) and the
// field's value in its memory format (zeros when NULL). In the stored key (index pages) a
// string column whose MaxIndexedSize is below its MemorySize keeps only MaxIndexedSize bytes
// and 2 zero bytes; the full key (memory only) keeps every value whole. Keys compare column by
// column: NULL first, values by type (key_value_compare.h), descending columns reversed. When
// the stored prefixes of a truncated column are equal, a prefix comparison calls the keys
// equal, and an exact one reads the entry's record and compares the full keys.
//
// Memory records are laid out as the table stores them: a null bitmap of ceil(n / 8) bytes
// (bit i of byte i div 8 set = field i NULL), then the fields in order, MemorySize bytes each.
class RecordKeyRef final : public BTreeKeyRef {
public:
    // Resolves the index columns against `fields`. `records` (may be null while no exact
    // comparison is needed) is where the entries' records are read. Throws "Cannot find index
    // field '%s'", "Cannot index BLOB field '%s'. ..." and, when two entries would not fit a
    // page of `pageDataSize` bytes, "Index key is too large. Index '%s', key size %d".
    RecordKeyRef(const FieldDefs& fields, const IndexDef& index, std::int32_t pageDataSize,
                 RecordSource* records);

    int columnCount() const { return static_cast<int>(columns_.size()); }
    std::size_t fullKeySize() const { return fullKeySize_; }
    std::size_t recordSize() const { return recordSize_; }

    // Fills `out` (keySize() / fullKeySize() bytes) with the key of memory record `record`;
    // string bytes after the value's end are zero.
    void buildStoredKey(std::span<const std::byte> record, std::span<std::byte> out) const;
    void buildFullKey(std::span<const std::byte> record, std::span<std::byte> out) const;
    // A search key for `record`: its stored and full keys, the first `columns` columns taking
    // part (all when negative), texts compared over the search value's length when `partial`.
    SearchKey searchKey(std::span<const std::byte> record, int columns, bool partial,
                        std::optional<RowId> row) const;

    // Compares two full keys over their first `columns` columns: -1, 0, 1.
    int compareFullKeys(std::span<const std::byte> a, std::span<const std::byte> b, int columns,
                        bool partial) const;

    std::uint16_t keySize() const override { return keySize_; }
    std::uint16_t leafRefSize() const override { return RowId::kStoredSize; }
    bool truncatesKeys() const override { return truncates_; }
    // Throws "Cannot retrieve record for index" when an exact comparison cannot read a record.
    int compare(SearchKey& s, std::span<const std::byte> entryKey, std::span<const std::byte> entryRef,
                KeyMatch match) const override;
    int compareStored(std::span<const std::byte> a, std::span<const std::byte> b) const override;
    std::optional<RowId> rowIdOfRef(std::span<const std::byte> ref) const override { return RowId::read(ref); }

private:
    struct Column {
        int fieldNo = 0;
        BaseType type = 0;
        bool text8 = false;   // compared as 8-bit text
        bool descending = false;
        bool caseInsensitive = false;
        std::size_t recordOffset = 0;   // value in the memory record
        std::size_t valueSize = 0;      // MemorySize
        bool truncated = false;
        std::size_t storedValueSize = 0;   // bytes of the value kept in the stored key
        std::size_t storedOffset = 0;   // null byte of the part in the stored key
        std::size_t fullOffset = 0;     // null byte of the part in the full key
    };

    void buildPart(const Column& c, std::span<const std::byte> record, std::span<std::byte> part,
                   std::size_t keep) const;
    static int comparePart(const Column& c, std::span<const std::byte> a, std::span<const std::byte> b,
                           std::size_t size, bool partial);
    // comparePart of the search key's part `column` with an entry's stored part, through the
    // search key's prepared text where the part is 8-bit text.
    int compareSearchPart(std::size_t column, SearchKey& s, std::span<const std::byte> entryPart) const;
    // The full key of the search record (read through its RowID when not given).
    std::span<const std::byte> searchFullKey(SearchKey& s) const;
    std::span<const std::byte> readFullKey(RowId row, KeyBytes& key) const;

    InlineVector<Column, 4> columns_;
    std::uint16_t keySize_ = 0;
    std::size_t fullKeySize_ = 0;
    std::size_t recordSize_ = 0;
    bool truncates_ = false;
    RecordSource* records_;
    mutable std::vector<std::byte> recordBuffer_;
    mutable KeyBytes entryFullKey_;
};

} // namespace engine
