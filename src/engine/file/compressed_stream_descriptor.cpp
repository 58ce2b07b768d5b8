/*
 * Serializes the 32-byte stream descriptor as packed little-endian fields and picks the default
 * block size for a compression mode. Fields are not naturally aligned: blockCount starts at offset
 * 4, so each offset is fixed by hand and read and write must keep the same ones.
 */
#include "engine/file/compressed_stream_descriptor.h"

#include "engine/core/byte_order.h"

#include <algorithm>

namespace engine {

CompressedStreamDescriptor CompressedStreamDescriptor::read(std::span<const std::byte, kSize> b)
{
    CompressedStreamDescriptor d;
    d.blockSize = readLe<std::int32_t>(b, 0);
    d.blockCount = readLe<std::int64_t>(b, 4);
    d.uncompressedSize = readLe<std::int64_t>(b, 12);
    d.startPosition = readLe<std::int64_t>(b, 20);
    d.compAlg = readLe<std::uint8_t>(b, 28);
    d.compMode = readLe<std::uint8_t>(b, 29);
    return d;
}

void CompressedStreamDescriptor::write(std::span<std::byte, kSize> b) const
{
    writeLe(b, 0, blockSize);
    writeLe(b, 4, blockCount);
    writeLe(b, 12, uncompressedSize);
    writeLe(b, 20, startPosition);
    writeLe(b, 28, compAlg);
    writeLe(b, 29, compMode);
    // The two trailing bytes are always written as zeros so the record holds no stale bytes; read
    // ignores them.
    writeLe(b, 30, std::uint16_t{0});
}

std::int32_t defaultBlockSize(std::uint8_t compMode)
{
    // Any byte is accepted as a mode; every value above 6 takes the largest size.
    if (compMode == 0)
        return 102400;
    if (compMode <= 3)
        return 524288;
    if (compMode <= 6)
        return 1048576;
    return 1572864;
}

} // namespace engine
