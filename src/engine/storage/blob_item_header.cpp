/*
 * Converts a BlobItemHeader to and from its little-endian byte form. read and write use the same
 * field order and offsets, so a header that is written and read back is unchanged.
 */
#include "engine/storage/blob_item_header.h"

#include "engine/core/byte_order.h"

namespace engine {

BlobItemHeader BlobItemHeader::read(std::span<const std::byte> bytes)
{
    return BlobItemHeader{readLe<std::int16_t>(bytes, 0), readLe<std::int32_t>(bytes, 2),
                          readLe<std::int64_t>(bytes, 6), readLe<std::int64_t>(bytes, 14)};
}

void BlobItemHeader::write(std::span<std::byte> bytes) const
{
    writeLe<std::int16_t>(bytes, 0, blobId);
    writeLe<std::int32_t>(bytes, 2, blockCount);
    writeLe<std::int64_t>(bytes, 6, storedSize);
    writeLe<std::int64_t>(bytes, 14, size);
}

} // namespace engine
