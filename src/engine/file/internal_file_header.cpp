/*
 * Reads and writes the 10-byte internal file header in little-endian order and counts the pages a
 * file needs, refusing byte spans too short for the header.
 */
#include "engine/file/internal_file_header.h"

#include <algorithm>

#include "engine/core/byte_order.h"
#include "engine/core/engine_error.h"

namespace engine {

namespace {

// Pages of a few bytes (a damaged or absurd page size) have no room for the header.
void requireRoom(std::size_t size)
{
    if (size < InternalFileHeader::kSize)
        throw EngineError(20237, "Invalid database format");
}

} // namespace

InternalFileHeader InternalFileHeader::read(std::span<const std::byte> b)
{
    requireRoom(b.size());
    InternalFileHeader h;
    h.headerLength = readLe<std::uint8_t>(b, 0);
    h.fileSize = readLe<std::int32_t>(b, 1);
    h.uncompressedSize = readLe<std::int32_t>(b, 5);
    h.compAlg = readLe<std::uint8_t>(b, 9);
    return h;
}

void InternalFileHeader::write(std::span<std::byte> b) const
{
    requireRoom(b.size());
    writeLe(b, 0, headerLength);
    writeLe(b, 1, fileSize);
    writeLe(b, 5, uncompressedSize);
    writeLe(b, 9, compAlg);
}

std::int32_t InternalFileHeader::pageCount(std::int64_t size, std::int32_t pageDataSize)
{
    // Example with D = 100: sizes 0 to 90 fit one page with the header, 91 needs two; the sum is
    // 64-bit so a size near the int32 limit cannot overflow.
    const std::int64_t bytes = std::max<std::int64_t>(size, 0) + static_cast<std::int64_t>(kSize);
    return static_cast<std::int32_t>((bytes + pageDataSize - 1) / pageDataSize);
}

} // namespace engine
