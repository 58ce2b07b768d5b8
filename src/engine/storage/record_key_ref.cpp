/*
 * Builds and compares record-index keys from memory records. The constructor resolves each index
 * column to its field, its record offset and its offsets in the stored and full keys. It rejects
 * unknown fields, BLOB columns, a negative MaxIndexedSize and keys too large for a page. buildPart
 * fills one column's part and cuts strings to the kept length; buildStoredKey and buildFullKey run
 * it over all columns. compare walks the search columns against an entry's stored key; when a
 * truncated column's prefixes tie under an exact match, it reads the entry's record through the
 * RecordSource and compares full keys. recordBuffer_ and entryFullKey_ are reused by every such
 * read, so a returned full-key span holds only until the next read.
 */
#include "engine/storage/record_key_ref.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "engine/core/engine_error.h"
#include "engine/core/text_codec.h"
#include "engine/storage/btree_page.h"
#include "engine/storage/key_collation.h"
#include "engine/storage/key_value_compare.h"
#include "engine/storage/storage_error_codes.h"

namespace engine {

namespace {

// Views the bytes as chars without copying, so the view is valid only while `value`'s storage is.
std::string_view asText(std::span<const std::byte> value)
{
    return {reinterpret_cast<const char*>(value.data()), value.size()};
}

// Takes bit fieldNo % 8 of byte fieldNo / 8, low bit first: field 10 is bit 2 of byte 1.
bool isNullIn(std::span<const std::byte> record, int fieldNo)
{
    const auto byte = static_cast<unsigned>(record[static_cast<std::size_t>(fieldNo / 8)]);
    return (byte >> (fieldNo % 8)) & 1U;
}

// Number of bytes of an 8-bit value to keep when at most `keep` fit: a UTF-8 value is cut
// before a character that would not fit whole, so that the kept prefix reads as the same text.
std::size_t cutText8(std::span<const std::byte> value, std::size_t length, std::size_t keep)
{
    // text[n] below stays in range because length > keep here. Example: keep 5 over "abcd"
    // followed by a two-byte character at bytes 4..5; text[5] is a continuation byte, so n drops
    // to 4.
    if (length <= keep)
        return length;
    const std::string_view text(reinterpret_cast<const char*>(value.data()), length);
    std::size_t n = keep;
    // Text that is not valid UTF-8 is cut at exactly `keep` bytes.
    if (isValidUtf8(text))
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    return n;
}

} // namespace

// Columns appear in the keys in index.columns order; the stored and full offsets each grow by one
// null byte plus the value size per column.
RecordKeyRef::RecordKeyRef(const FieldDefs& fields, const IndexDef& index, std::int32_t pageDataSize,
                           RecordSource* records)
    : records_(records)
{
    // Built for every index operation: no allocation for indexes of up to four columns.
    const std::size_t nullFlags = (fields.size() + 7) / 8;
    // Offset of a field in the memory record: the null bitmap, then each earlier field's
    // MemorySize. For example, with 3 fields of sizes 4, 8 and 2, field 2 sits at 1 + 4 + 8 = 13.
    const auto offsetOf = [&](std::size_t fieldNo) {
        std::size_t offset = nullFlags;
        for (std::size_t i = 0; i < fieldNo; ++i)
            offset += static_cast<std::size_t>(fields[i].memorySize());
        return offset;
    };
    // offsetOf one past the last field gives the whole record size: 1 + 4 + 8 + 2 = 15 in that
    // example.
    recordSize_ = offsetOf(fields.size());

    std::size_t stored = 0;
    for (const IndexColumn& ic : index.columns) {
        // A negative result means no field has that name.
        const int fieldNo = fields.indexOf(ic.fieldName);
        if (fieldNo < 0)
            throw EngineError(errc::IndexFieldNotFound, "Cannot find index field '%s'", ic.fieldName);
        const FieldDef& f = fields[static_cast<std::size_t>(fieldNo)];
        if (f.isBlob())
            throw EngineError(errc::CannotIndexBlob,
                              "Cannot index BLOB field '%s'. Direct indexing of BLOB fields is not supported yet, "
                              "please use CAST(blob_field, string) function to convert BLOB field to a string "
                              "expression before indexing.",
                              f.name);
        // Checked before any cast, so a negative MaxIndexedSize never becomes a huge size_t.
        if (ic.maxIndexedSize < 0)
            throw EngineError(errc::InvalidMaxIndexedSize, "Invalid MaxIndexedSize %d for index field '%s'",
                              ic.maxIndexedSize, ic.fieldName);
        Column c;
        c.fieldNo = fieldNo;
        c.type = f.baseType;
        c.text8 = comparesAsText8(f.baseType);
        c.descending = ic.descending;
        c.caseInsensitive = ic.caseInsensitive;
        c.recordOffset = offsetOf(static_cast<std::size_t>(fieldNo));
        c.valueSize = static_cast<std::size_t>(f.memorySize());
        // Only string types truncate, and only when MaxIndexedSize is below MemorySize. For
        // example, a 100-byte string with MaxIndexedSize 20 keeps 20 + 2 value bytes, a 23-byte
        // stored part, while its full part keeps 101.
        c.truncated = isStringType(f.baseType) && static_cast<std::size_t>(ic.maxIndexedSize) < c.valueSize;
        c.storedValueSize = c.truncated ? static_cast<std::size_t>(ic.maxIndexedSize) + 2 : c.valueSize;
        c.storedOffset = stored;
        c.fullOffset = fullKeySize_;
        stored += 1 + c.storedValueSize;
        fullKeySize_ += 1 + c.valueSize;
        truncates_ = truncates_ || c.truncated;
        columns_.push_back(c);
    }
    // Two leaf entries must fit a page, or a split could not make room.
    const std::size_t leafEntry = stored + RowId::kStoredSize;
    // The 0xFFFF bound keeps keySize_ from wrapping in its uint16. The page check counts the
    // stored key plus the stored RowID of each of the two entries.
    if (stored > 0xFFFF || BTreePage::kHeaderSize + 2 * leafEntry > static_cast<std::size_t>(pageDataSize))
        throw EngineError(errc::IndexKeyTooLarge, "Index key is too large. Index '%s', key size %d", index.name,
                          static_cast<std::int64_t>(stored));
    keySize_ = static_cast<std::uint16_t>(stored);
}

void RecordKeyRef::buildPart(const Column& c, std::span<const std::byte> record, std::span<std::byte> part,
                             std::size_t keep) const
{
    // Zeroing first leaves a NULL part as zeros after its flag and pads a cut string with zeros,
    // including the 2 trailing bytes of a truncated part.
    std::fill(part.begin(), part.end(), std::byte{0});
    if (isNullIn(record, c.fieldNo)) {
        part[0] = std::byte{1};
        return;
    }
    const std::span<const std::byte> value = record.subspan(c.recordOffset, c.valueSize);
    std::size_t n = keep;
    // Wide strings keep an even byte count so no 2-byte unit is split (keep 21 becomes 20), capped
    // by the length keyTextLength reports.
    if (isWideStringType(c.type))
        n = std::min(keyTextLength(c.type, value), keep & ~std::size_t{1});
    else if (isStringType(c.type))
        n = cutText8(value, keyTextLength(c.type, value), keep);
    // Other types copy `keep` bytes, which is always valueSize for them, since only string columns
    // truncate.
    std::memcpy(part.data() + 1, value.data(), n);
}

void RecordKeyRef::buildStoredKey(std::span<const std::byte> record, std::span<std::byte> out) const
{
    // The size checks keep every column's subspan of `record` and `out` in range.
    if (record.size() < recordSize_ || out.size() < keySize_)
        throw EngineError(errc::IndexInvalidParams, "Index error: invalid params");
    for (const Column& c : columns_)
        buildPart(c, record, out.subspan(c.storedOffset, 1 + c.storedValueSize),
                  c.truncated ? c.storedValueSize - 2 : c.valueSize);
}

void RecordKeyRef::buildFullKey(std::span<const std::byte> record, std::span<std::byte> out) const
{
    if (record.size() < recordSize_ || out.size() < fullKeySize_)
        throw EngineError(errc::IndexInvalidParams, "Index error: invalid params");
    for (const Column& c : columns_)
        buildPart(c, record, out.subspan(c.fullOffset, 1 + c.valueSize), c.valueSize);
}

SearchKey RecordKeyRef::searchKey(std::span<const std::byte> record, int columns, bool partial,
                                  std::optional<RowId> row) const
{
    SearchKey s;
    s.stored.resize(keySize_);
    buildStoredKey(record, s.stored);
    // Only a stored key that may hold a prefix sends a comparison to the full key.
    if (truncates_) {
        s.full.resize(fullKeySize_);
        buildFullKey(record, s.full);
    }
    s.rowId = row;
    // A negative count, or one above columnCount(), means all columns.
    s.columnCount = columns < 0 || columns > columnCount() ? columnCount() : columns;
    s.partial = partial;
    return s;
}

int RecordKeyRef::comparePart(const Column& c, std::span<const std::byte> a, std::span<const std::byte> b,
                              std::size_t size, bool partial)
{
    // A nonzero null byte means NULL. NULL sorts before any value and two NULLs tie; the
    // descending flip below also moves NULL last.
    const bool aNull = a[0] != std::byte{0};
    const bool bNull = b[0] != std::byte{0};
    int r = 0;
    if (aNull || bNull)
        r = aNull && bNull ? 0 : (aNull ? -1 : 1);
    else
        r = compareKeyValues(c.type, a.subspan(1, size), b.subspan(1, size), c.caseInsensitive, partial);
    return c.descending ? -r : r;
}

int RecordKeyRef::compareSearchPart(std::size_t column, SearchKey& s, std::span<const std::byte> entryPart) const
{
    const Column& c = columns_[column];
    const std::span<const std::byte> part = std::span<const std::byte>(s.stored).subspan(c.storedOffset);
    // Non-text columns, and parts where either side is NULL, take the plain comparison.
    if (!c.text8 || part[0] != std::byte{0} || entryPart[0] != std::byte{0})
        return comparePart(c, part, entryPart, c.storedValueSize, s.partial);
    // A descent compares the same search value with a dozen entries: it is read once.
    if (s.texts.empty())
        s.texts.resize(columns_.size());
    std::optional<PreparedText>& text = s.texts[column];
    if (!text)
        text.emplace(prepareKeyText8(asText(part.subspan(1, c.storedValueSize)), c.caseInsensitive));
    const int r = compareKeyText8(*text, asText(entryPart.subspan(1, c.storedValueSize)), s.partial);
    return c.descending ? -r : r;
}

int RecordKeyRef::compareFullKeys(std::span<const std::byte> a, std::span<const std::byte> b, int columns,
                                  bool partial) const
{
    const int n = std::min(columns, columnCount());
    for (int k = 0; k < n; ++k) {
        const Column& c = columns_[static_cast<std::size_t>(k)];
        if (const int r = comparePart(c, a.subspan(c.fullOffset), b.subspan(c.fullOffset), c.valueSize, partial))
            return r;
    }
    return 0;
}

int RecordKeyRef::compareStored(std::span<const std::byte> a, std::span<const std::byte> b) const
{
    for (const Column& c : columns_)
        if (const int r = comparePart(c, a.subspan(c.storedOffset), b.subspan(c.storedOffset), c.storedValueSize,
                                      false))
            return r;
    return 0;
}

int RecordKeyRef::compare(SearchKey& s, std::span<const std::byte> entryKey, std::span<const std::byte> entryRef,
                          KeyMatch match) const
{
    // Only the first s.columnCount columns take part, and a difference in any of them returns at
    // once.
    const int n = std::min(s.columnCount, columnCount());
    for (int k = 0; k < n; ++k) {
        const Column& c = columns_[static_cast<std::size_t>(k)];
        const std::span<const std::byte> part = std::span<const std::byte>(s.stored).subspan(c.storedOffset);
        if (const int r = compareSearchPart(static_cast<std::size_t>(k), s, entryKey.subspan(c.storedOffset)))
            return r;
        // For untruncated columns, or a NULL search part, equal stored bytes already mean equal
        // values.
        if (!c.truncated || part[0] != std::byte{0})
            continue;
        if (match == KeyMatch::Prefix)
            return 0;
        // Equal prefixes may hide a difference only when the search value fills its prefix.
        const std::optional<RowId> entryRow = entryRef.empty() ? std::nullopt : rowIdOfRef(entryRef);
        const std::span<const std::byte> full = searchFullKey(s);
        // Moves on when the entry has no RowID, no full search key can be had, or the search text
        // is shorter than the kept prefix, since then the prefix holds the whole value. With
        // MaxIndexedSize 20, a search text of length 15 needs no record read.
        if (!entryRow || full.empty()
            || keyTextLength(c.type, full.subspan(c.fullOffset + 1, c.valueSize)) < c.storedValueSize - 2)
            continue;
        // The full comparison covers all n columns from the first, so its result decides the whole
        // comparison.
        return compareFullKeys(full, readFullKey(*entryRow, entryFullKey_), n, s.partial);
    }
    return 0;
}

std::span<const std::byte> RecordKeyRef::searchFullKey(SearchKey& s) const
{
    // With neither a built full key nor a RowID the span stays empty, and compare moves on to the
    // next column.
    if (s.full.empty() && s.rowId)
        readFullKey(*s.rowId, s.full);
    return s.full;
}

std::span<const std::byte> RecordKeyRef::readFullKey(RowId row, KeyBytes& key) const
{
    // A null records_ or a failed read throws. The record lands in the shared buffer, and the
    // built key is the caller's buffer, so it must be used before the next read into it.
    recordBuffer_.resize(recordSize_);
    if (!records_ || !records_->readRecord(row, recordBuffer_))
        throw EngineError(errc::IndexRecordUnreadable, "Cannot retrieve record for index");
    key.resize(fullKeySize_);
    buildFullKey(recordBuffer_, key);
    return key;
}

} // namespace engine
