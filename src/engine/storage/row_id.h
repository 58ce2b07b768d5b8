#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/core/byte_order.h"

namespace engine {

// Address of a record: its record page and its slot there. Never changes while the record
// exists. Ordered by page number, then slot; 6 bytes wherever it is stored.
struct RowId {
    static constexpr std::size_t kStoredSize = 6;

    std::int32_t pageNo = -1;
    std::uint16_t slot = 0;

    auto operator<=>(const RowId&) const = default;

    // Stored form: int32 page number, then uint16 slot, at `offset` of `b`.
    static RowId read(std::span<const std::byte> b, std::size_t offset = 0)
    {
        return {readLe<std::int32_t>(b, offset), readLe<std::uint16_t>(b, offset + 4)};
    }
    void write(std::span<std::byte> b, std::size_t offset = 0) const
    {
        writeLe<std::int32_t>(b, offset, pageNo);
        writeLe<std::uint16_t>(b, offset + 4, slot);
    }
};

} // namespace engine
