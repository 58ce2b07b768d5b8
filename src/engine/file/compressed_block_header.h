#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace engine {

// The header in front of every block of a compressed stream (20 bytes, little-endian). The
// block's compressed data follows it directly; the next header follows the data.
struct CompressedBlockHeader {
    static constexpr std::size_t kSize = 20;

    std::int32_t compSize = 0;          // +0  bytes of compressed data after the header
    std::int32_t uncompSize = 0;        // +4  content bytes of the block
    std::uint32_t crc32 = 0;            // +8  calcCrc32 of the content
    std::int64_t nextHeaderOffset = 0;  // +12 from this header to the next: kSize + compSize

    static CompressedBlockHeader read(std::span<const std::byte, kSize> bytes);
    void write(std::span<std::byte, kSize> bytes) const;

    bool operator==(const CompressedBlockHeader&) const = default;
};

} // namespace engine
