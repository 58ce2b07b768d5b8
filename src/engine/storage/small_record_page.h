#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace engine {

// View of the data area of a record page (page type 10): a slot bitmap of ceil(N / 8) bytes
// (bit s mod 8 of byte s div 8 set = slot s holds a record), then N fixed-size slots of
// DiskRecordSize bytes, slot s at ceil(N / 8) + s × DiskRecordSize. The view owns nothing: the
// caller holds the page and marks it dirty after a change.
class SmallRecordPage {
public:
    static constexpr std::uint16_t kPageType = 10;
    static constexpr int kNone = -1;

    // Slots per page for a table: trunc((pageDataSize − 1) / (diskRecordSize + 0.125)),
    // 0 when not even one record fits.
    static std::int32_t recordsPerPage(std::int32_t pageDataSize, std::int32_t diskRecordSize);

    // Throws EngineError(InvalidRecordsOnPage, "Invalid number of records on page") when the
    // bitmap and the slots do not fit into `data`.
    SmallRecordPage(std::span<std::byte> data, std::int32_t recordsPerPage,
                    std::int32_t diskRecordSize);

    std::int32_t slotCount() const { return slots_; }
    bool isOccupied(int slot) const;
    int occupiedCount() const;

    // The stored record in `slot`, whether or not the slot is occupied.
    std::span<const std::byte> record(int slot) const;

    // The lowest slot whose bit is clear, or kNone.
    int lowestFreeSlot() const;
    // Copies `stored` into `slot` and sets its bit.
    void put(int slot, std::span<const std::byte> stored);
    // Overwrites the record in `slot`, leaving the bitmap alone.
    void overwrite(int slot, std::span<const std::byte> stored);
    // Clears the bit of `slot`; the slot's bytes stay.
    void clear(int slot);

    // The first occupied slot above `slot` (kNone for `slot` means from the start), or kNone.
    int firstOccupiedAfter(int slot) const;
    // The last occupied slot below `slot` (slotCount() means from the end), or kNone.
    int lastOccupiedBefore(int slot) const;
    // How many occupied slots lie below `slot`.
    int occupiedBefore(int slot) const;
    // The n-th occupied slot counting from 0, or kNone.
    int nthOccupied(int n) const;

private:
    std::span<std::byte> slotBytes(int slot) const;

    std::span<std::byte> data_;
    std::int32_t slots_;
    std::int32_t recordSize_;
    std::int32_t bitmapSize_;
};

} // namespace engine
