/*
 * Converts a BlobReference to and from the six little-endian bytes a record keeps: the page number
 * first, then the id.
 */
#include "engine/storage/blob_reference.h"

#include "engine/core/byte_order.h"

namespace engine {

BlobReference BlobReference::read(std::span<const std::byte> bytes)
{
    return BlobReference{readLe<std::int32_t>(bytes, 0), readLe<std::int16_t>(bytes, 4)};
}

void BlobReference::write(std::span<std::byte> bytes) const
{
    writeLe<std::int32_t>(bytes, 0, pageNo);
    writeLe<std::int16_t>(bytes, 4, id);
}

} // namespace engine
