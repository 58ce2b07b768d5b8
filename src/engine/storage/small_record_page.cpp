/*
 * Reads and edits a record page in place: a slot-occupancy bitmap followed by fixed-size slots.
 * recordsPerPage sizes the slot array for a table, and the constructor rejects any slot count and
 * record size whose bitmap and slots would overrun the page data. Every occupancy query scans the
 * bitmap one slot at a time, so each costs time linear in the slot count. put sets one bit and
 * writes the slot bytes. clear touches only the bit and leaves the old bytes in the slot.
 */
#include "engine/storage/small_record_page.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine_error.h"
#include "engine/storage/storage_error_codes.h"

namespace engine {

std::int32_t SmallRecordPage::recordsPerPage(std::int32_t pageDataSize,
                                             std::int32_t diskRecordSize)
{
    // Each record costs its size plus one bitmap bit (0.125 byte). The 1 byte held back covers the
    // rounding of the bitmap up to whole bytes. Example: 4096 data bytes and 100-byte records give
    // trunc(4095 / 100.125) = 40 slots, which need 5 + 4000 bytes.
    const double n = std::trunc((static_cast<double>(pageDataSize) - 1.0) /
                                (static_cast<double>(diskRecordSize) + 0.125));
    return n > 0 ? static_cast<std::int32_t>(n) : 0;
}

SmallRecordPage::SmallRecordPage(std::span<std::byte> data, std::int32_t recordsPerPage,
                                 std::int32_t diskRecordSize)
    : data_(data), slots_(recordsPerPage), recordSize_(diskRecordSize),
      bitmapSize_((recordsPerPage + 7) / 8)
{
    // Computed in 64 bits so that slots × record size cannot overflow before the comparison.
    const std::int64_t used = static_cast<std::int64_t>(bitmapSize_) +
                              static_cast<std::int64_t>(slots_) * recordSize_;
    if (slots_ <= 0 || recordSize_ <= 0 || used > static_cast<std::int64_t>(data_.size()))
        throw EngineError(errc::InvalidRecordsOnPage, "Invalid number of records on page");
}

bool SmallRecordPage::isOccupied(int slot) const
{
    const auto bit = std::byte{static_cast<unsigned char>(1u << (slot % 8))};
    return (data_[static_cast<std::size_t>(slot / 8)] & bit) != std::byte{0};
}

int SmallRecordPage::occupiedCount() const
{
    int n = 0;
    for (int s = 0; s < slots_; ++s)
        n += isOccupied(s) ? 1 : 0;
    return n;
}

std::span<std::byte> SmallRecordPage::slotBytes(int slot) const
{
    return data_.subspan(static_cast<std::size_t>(bitmapSize_) +
                             static_cast<std::size_t>(slot) * static_cast<std::size_t>(recordSize_),
                         static_cast<std::size_t>(recordSize_));
}

std::span<const std::byte> SmallRecordPage::record(int slot) const { return slotBytes(slot); }

int SmallRecordPage::lowestFreeSlot() const
{
    for (int s = 0; s < slots_; ++s)
        if (!isOccupied(s))
            return s;
    return kNone;
}

void SmallRecordPage::put(int slot, std::span<const std::byte> stored)
{
    overwrite(slot, stored);
    data_[static_cast<std::size_t>(slot / 8)] |= std::byte{static_cast<unsigned char>(1u << (slot % 8))};
}

void SmallRecordPage::overwrite(int slot, std::span<const std::byte> stored)
{
    std::copy_n(stored.begin(), recordSize_, slotBytes(slot).begin());
}

void SmallRecordPage::clear(int slot)
{
    data_[static_cast<std::size_t>(slot / 8)] &= ~std::byte{static_cast<unsigned char>(1u << (slot % 8))};
}

int SmallRecordPage::firstOccupiedAfter(int slot) const
{
    // The max with 0 makes kNone (−1), and any lower value, start the scan at slot 0.
    for (int s = std::max(slot + 1, 0); s < slots_; ++s)
        if (isOccupied(s))
            return s;
    return kNone;
}

int SmallRecordPage::lastOccupiedBefore(int slot) const
{
    // The min clamps a start past the end, so slotCount() begins the scan at the last slot.
    for (int s = std::min(slot, slots_) - 1; s >= 0; --s)
        if (isOccupied(s))
            return s;
    return kNone;
}

int SmallRecordPage::occupiedBefore(int slot) const
{
    int n = 0;
    for (int s = 0; s < std::min(slot, slots_); ++s)
        n += isOccupied(s) ? 1 : 0;
    return n;
}

int SmallRecordPage::nthOccupied(int n) const
{
    for (int s = 0; s < slots_; ++s)
        if (isOccupied(s) && n-- == 0)
            return s;
    return kNone;
}

} // namespace engine
