#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace engine {

// What the owner of a compressed stream stores about it (32 bytes, little-endian): how its
// content is cut into blocks, how many there are, where they start and how they are compressed.
struct CompressedStreamDescriptor {
    static constexpr std::size_t kSize = 32;

    std::int32_t blockSize = 0;         // +0  uncompressed bytes per block; 0 = mode default
    std::int64_t blockCount = 0;        // +4
    std::int64_t uncompressedSize = 0;  // +12 content size
    std::int64_t startPosition = 0;     // +20 first block (or raw content) in the underlying stream
    std::uint8_t compAlg = 0;           // +28 CompAlg code, 0 = stored raw
    std::uint8_t compMode = 0;          // +29 mode 0..9 of the algorithm
                                        // +30 two bytes of padding, written as zeros

    static CompressedStreamDescriptor read(std::span<const std::byte, kSize> bytes);
    void write(std::span<std::byte, kSize> bytes) const;

    bool operator==(const CompressedStreamDescriptor&) const = default;
};

// The block size a new compressed stream takes when its descriptor says 0: mode 0 → 102400,
// 1..3 → 524288, 4..6 → 1048576, 7 and above → 1572864.
std::int32_t defaultBlockSize(std::uint8_t compMode);

} // namespace engine
