/*
 * Converts a block header to and from its 20-byte little-endian stored form, field by field at
 * fixed offsets; read and write use the same offsets, so a written header reads back equal.
 */
#include "engine/file/compressed_block_header.h"

#include "engine/core/byte_order.h"

namespace engine {

CompressedBlockHeader CompressedBlockHeader::read(std::span<const std::byte, kSize> b)
{
    CompressedBlockHeader h;
    h.compSize = readLe<std::int32_t>(b, 0);
    h.uncompSize = readLe<std::int32_t>(b, 4);
    h.crc32 = readLe<std::uint32_t>(b, 8);
    h.nextHeaderOffset = readLe<std::int64_t>(b, 12);
    return h;
}

void CompressedBlockHeader::write(std::span<std::byte, kSize> b) const
{
    writeLe(b, 0, compSize);
    writeLe(b, 4, uncompSize);
    writeLe(b, 8, crc32);
    writeLe(b, 12, nextHeaderOffset);
}

} // namespace engine
