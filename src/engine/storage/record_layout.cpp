/*
 * Computes, once per field list, where each field sits in a memory record and in a stored record,
 * then copies records between the two forms using those offsets. The constructor fills a private
 * Placement list and also writes the offsets back into the caller's FieldDefs, so the definitions
 * and the layout agree afterwards. Both conversions copy the null bitmap unchanged and then each
 * field's DiskSize bytes, which leaves out the memory-only tail of a BLOB field. The null-bit
 * helpers are static and work on either form, because both forms start with the same bitmap.
 */
#include "engine/storage/record_layout.h"

#include <algorithm>
#include <cstring>

namespace engine {

RecordLayout::RecordLayout(FieldDefs& fields)
{
    const auto n = static_cast<std::int32_t>(fields.size());
    // Rounds up to whole bytes: 9 fields need (9 + 7) / 8 = 2 bitmap bytes, and 0 fields need
    // none.
    bitmapSize_ = (n + 7) / 8;
    std::int32_t memoryAt = bitmapSize_;
    std::int32_t diskAt = bitmapSize_;
    fields_.reserve(fields.size());
    for (std::int32_t i = 0; i < n; ++i) {
        FieldDef& f = fields[static_cast<std::size_t>(i)];
        f.memoryOffset = memoryAt;
        f.diskOffset = diskAt;
        // Only DiskSize is kept, because the conversions copy exactly that many bytes per field in
        // either direction.
        fields_.push_back({memoryAt, diskAt, f.diskSize(), f.isBlob()});
        memoryAt += f.memorySize();
        diskAt += f.diskSize();
    }
    memoryRecordSize_ = memoryAt;
    diskRecordSize_ = diskAt;
}

std::vector<std::byte> RecordLayout::newRecord() const
{
    std::vector<std::byte> r(static_cast<std::size_t>(memoryRecordSize_));
    clearRecord(r);
    return r;
}

void RecordLayout::clearRecord(std::span<std::byte> memoryRecord) const
{
    std::fill(memoryRecord.begin(), memoryRecord.end(), std::byte{0});
    // The bitmap is filled after the zero fill, so the spare bits past the last field end up set
    // as well.
    std::fill_n(memoryRecord.begin(), bitmapSize_, std::byte{0xFF});
}

void RecordLayout::toStored(std::span<const std::byte> memoryRecord,
                            std::span<std::byte> stored) const
{
    std::fill_n(stored.begin(), diskRecordSize_, std::byte{0});
    std::memcpy(stored.data(), memoryRecord.data(), static_cast<std::size_t>(bitmapSize_));
    for (const Placement& p : fields_)
        std::memcpy(stored.data() + p.diskOffset, memoryRecord.data() + p.memoryOffset,
                    static_cast<std::size_t>(p.diskSize));
}

void RecordLayout::toMemory(std::span<const std::byte> stored,
                            std::span<std::byte> memoryRecord) const
{
    std::fill_n(memoryRecord.begin(), memoryRecordSize_, std::byte{0});
    std::memcpy(memoryRecord.data(), stored.data(), static_cast<std::size_t>(bitmapSize_));
    for (const Placement& p : fields_)
        std::memcpy(memoryRecord.data() + p.memoryOffset, stored.data() + p.diskOffset,
                    static_cast<std::size_t>(p.diskSize));
}

bool RecordLayout::isNull(std::span<const std::byte> record, std::int32_t field)
{
    const auto bit = std::byte{static_cast<unsigned char>(1u << (field % 8))};
    return (record[static_cast<std::size_t>(field / 8)] & bit) != std::byte{0};
}

void RecordLayout::setNull(std::span<std::byte> record, std::int32_t field, bool null)
{
    const auto bit = std::byte{static_cast<unsigned char>(1u << (field % 8))};
    std::byte& b = record[static_cast<std::size_t>(field / 8)];
    b = null ? (b | bit) : (b & ~bit);
}

} // namespace engine
