/*
 * Reads and writes a RowId's 6-byte stored form (int32 page number, then uint16 slot, both from
 * offset 0) and reduces the struct's three-way ordering to −1, 0 or 1.
 */
#include "engine/storage/row_id.h"

#include "engine/core/byte_order.h"

namespace engine {

RowId RowId::read(std::span<const std::byte> bytes)
{
    return RowId{readLe<std::int32_t>(bytes, 0), readLe<std::uint16_t>(bytes, 4)};
}

void RowId::write(std::span<std::byte> bytes) const
{
    writeLe<std::int32_t>(bytes, 0, pageNo);
    writeLe<std::uint16_t>(bytes, 4, slot);
}

int compareRowIds(const RowId& a, const RowId& b)
{
    // The defaulted <=> compares members in declaration order: page number first, then slot.
    const auto c = a <=> b;
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace engine
