#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace engine {

// Where a BLOB field's value is stored, as the record holds it (6 bytes at the field's offset):
//   +0 int32 page number: the small-BLOB page, or the first page of a large BLOB
//   +4 int16 BLOB id on that page; −1 = large BLOB
// A fresh record holds (0, 0); a deleted value leaves (−1, −1).
struct BlobReference {
    static constexpr std::size_t kSize = 6;
    static constexpr std::int16_t kLargeId = -1;
    // An id that may name either form; see BlobStorage.
    static constexpr std::int16_t kAmbiguousId = 255;

    std::int32_t pageNo = 0;
    std::int16_t id = 0;

    static BlobReference deleted() { return {-1, -1}; }

    // True when the reference points at a stored value.
    bool isValid() const { return pageNo != 0 && pageNo != -1; }

    bool operator==(const BlobReference&) const = default;

    static BlobReference read(std::span<const std::byte> bytes);
    void write(std::span<std::byte> bytes) const;
};

} // namespace engine
