#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace engine {

// The 22 bytes in front of every stored BLOB value:
//   +0  int16 BlobID (small BLOBs; ignored for a large one)
//   +2  int32 BlockCount: compressed blocks of the value's stream (0 when uncompressed)
//   +6  int64 StoredSize: stored bytes that belong to the value
//   +14 int64 Size: length of the value itself
struct BlobItemHeader {
    static constexpr std::size_t kSize = 22;

    std::int16_t blobId = 0;
    std::int32_t blockCount = 0;
    std::int64_t storedSize = 0;
    std::int64_t size = 0;

    static BlobItemHeader read(std::span<const std::byte> bytes);
    void write(std::span<std::byte> bytes) const;
};

} // namespace engine
