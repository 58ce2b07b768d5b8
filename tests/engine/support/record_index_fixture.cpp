/*
 * Supports record index tests: RecordBuilder lays out memory records as a null bitmap followed by
 * each field at a fixed offset, MapRecordSource serves those records by RowId, and
 * RecordIndexFixture ties them to a BTreeRecordIndex over a MemoryPageStore. The fixture stores a
 * record in the source before inserting its entry and erases it only after the entry is deleted,
 * so the index can read the record behind any key it holds.
 */
#include "engine/support/record_index_fixture.h"

#include <algorithm>
#include <cstring>

#include <unicode/ustring.h>

#include "engine/core/byte_order.h"
#include "engine/core/text_codec.h"

using namespace engine;

namespace testsupport {

bool MapRecordSource::readRecord(RowId row, std::span<std::byte> record)
{
    const auto it = rows.find(row);
    // failReads makes every read fail; the whole stored record is copied, so `record` must be at
    // least that long.
    if (failReads || it == rows.end())
        return false;
    std::copy(it->second.begin(), it->second.end(), record.begin());
    return true;
}

RecordBuilder::RecordBuilder(const FieldDefs& fields) : fields_(fields)
{
    // The bitmap takes one bit per field, rounded up to whole bytes: with 2 fields it is 1 byte,
    // so field 0 starts at 1 and field 1 at 1 plus field 0's memory size.
    std::size_t offset = (fields.size() + 7) / 8;
    for (const auto& f : fields) {
        offsets_.push_back(offset);
        offset += static_cast<std::size_t>(f->memorySize());
    }
    size_ = offset;
}

std::vector<std::byte> RecordBuilder::blank() const
{
    std::vector<std::byte> r(size_);
    // A set bit means NULL, so every field starts NULL.
    std::fill(r.begin(), r.begin() + static_cast<std::ptrdiff_t>((fields_.size() + 7) / 8), std::byte{0xFF});
    return r;
}

void RecordBuilder::clearNull(std::vector<std::byte>& record, int fieldNo) const
{
    // For example, field 10 clears bit 2 of byte 1.
    record[static_cast<std::size_t>(fieldNo / 8)] &= ~std::byte(1U << (fieldNo % 8));
}

void RecordBuilder::setText(std::vector<std::byte>& record, int fieldNo, std::string_view utf8) const
{
    const FieldDef& f = fields_[static_cast<std::size_t>(fieldNo)];
    const std::size_t at = offsets_[static_cast<std::size_t>(fieldNo)];
    // Zeroing first leaves a zero terminator after shorter text.
    std::fill_n(record.begin() + static_cast<std::ptrdiff_t>(at), f.memorySize(), std::byte{0});
    if (isWideStringType(f.baseType)) {
        // UTF-16 never needs more units than UTF-8 has bytes, so utf8.size() units are enough.
        std::u16string units(utf8.size(), u'\0');
        int32_t length = 0;
        UErrorCode status = U_ZERO_ERROR;
        u_strFromUTF8(reinterpret_cast<UChar*>(units.data()), static_cast<int32_t>(units.size()), &length,
                      utf8.data(), static_cast<int32_t>(utf8.size()), &status);
        // One unit is kept for the terminator: a 10-byte field holds at most 4 units.
        const std::size_t fit = std::min<std::size_t>(static_cast<std::size_t>(length), f.memorySize() / 2 - 1);
        for (std::size_t i = 0; i < fit; ++i)
            writeLe<std::uint16_t>(record, at + 2 * i, units[i]);
    } else {
        const std::string stored = encode8bit(utf8);
        // At most memorySize - 1 bytes are copied, so the last byte stays zero.
        std::memcpy(record.data() + at, stored.data(), std::min<std::size_t>(stored.size(), f.memorySize() - 1));
    }
    clearNull(record, fieldNo);
}

void RecordBuilder::setBytes(std::vector<std::byte>& record, int fieldNo, std::span<const std::byte> value) const
{
    // There is no length check: `value` must fit the field.
    std::copy(value.begin(), value.end(), record.begin() + static_cast<std::ptrdiff_t>(offsets_[static_cast<std::size_t>(fieldNo)]));
    clearNull(record, fieldNo);
}

void RecordBuilder::setInt32(std::vector<std::byte>& record, int fieldNo, std::int32_t v) const
{
    writeLe<std::int32_t>(record, offsets_[static_cast<std::size_t>(fieldNo)], v);
    clearNull(record, fieldNo);
}

std::string RecordBuilder::text(std::span<const std::byte> record, int fieldNo) const
{
    const char* p = reinterpret_cast<const char*>(record.data() + offsets_[static_cast<std::size_t>(fieldNo)]);
    // Reads up to the first zero byte or the field size, decoded as 8-bit text only.
    return decode8bit(std::string_view(p, strnlen(p, fields_[static_cast<std::size_t>(fieldNo)].memorySize())));
}

std::unique_ptr<FieldDef> makeField(std::string name, DataType dataType, std::int32_t size)
{
    auto f = std::make_unique<FieldDef>();
    f->name = std::move(name);
    f->setType(dataType, size);
    return f;
}

FieldDefs dictionaryFields()
{
    FieldDefs fields;
    fields.add(makeField("Word", 2, 240));
    fields.add(makeField("Transl", 34));
    return fields;
}

IndexDef makeIndex(std::vector<std::string> names, bool unique)
{
    IndexDef d;
    // The index takes the first column's name, so `names` must not be empty.
    d.name = names.front();
    d.unique = unique;
    for (std::string& n : names)
        d.columns.push_back({.fieldName = std::move(n)});
    return d;
}

// builder keeps a reference to the member `fields`, which is declared and built before it.
RecordIndexFixture::RecordIndexFixture(FieldDefs f, IndexDef d, std::int32_t pageSize)
    : store(pageSize), fields(std::move(f)), def(std::move(d)), builder(fields)
{
    index = std::make_unique<BTreeRecordIndex>(store, fields, def, &records);
    index->create();
}

std::vector<std::byte> RecordIndexFixture::wordRecord(std::string_view word) const
{
    std::vector<std::byte> r = builder.blank();
    builder.setText(r, 0, word);
    return r;
}

void RecordIndexFixture::addWord(std::string_view word, RowId row) { addRecord(wordRecord(word), row); }

void RecordIndexFixture::addRecord(std::vector<std::byte> record, RowId row)
{
    records.rows[row] = std::move(record);
    index->insertEntry(records.rows[row], row);
}

void RecordIndexFixture::removeRow(RowId row)
{
    index->deleteEntry(records.rows.at(row), row);
    records.rows.erase(row);
}

std::vector<RowId> RecordIndexFixture::rowsInOrder()
{
    std::vector<RowId> out;
    std::optional<KeyPath> p = index->first();
    // An empty index gives no rows; next() moves `p` on and returns false at the end.
    for (bool more = p.has_value(); more; more = index->next(*p))
        out.push_back(index->rowIdAt(*p));
    return out;
}

std::vector<std::string> RecordIndexFixture::wordsInOrder()
{
    std::vector<std::string> out;
    for (const RowId r : rowsInOrder())
        out.push_back(builder.text(records.rows.at(r), 0));
    return out;
}

std::string RecordIndexFixture::wordAt(const KeyPath& path)
{
    return builder.text(records.rows.at(index->rowIdAt(path)), 0);
}

// Sixteen slots per page from page 100: row(35) is page 102, slot 3.
RowId row(std::int32_t n) { return {100 + n / 16, static_cast<std::uint16_t>(n % 16)}; }

} // namespace testsupport
