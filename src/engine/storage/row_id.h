#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <span>

namespace engine {

// Address of a record: its page and its slot on that page. It never changes while the record
// exists. Ordered by page number, then by slot; 6 bytes wherever it is stored:
//   +0 int32 page number, +4 uint16 slot.
struct RowId {
    static constexpr std::size_t kSize = 6;

    std::int32_t pageNo = -1;
    std::uint16_t slot = 0;

    auto operator<=>(const RowId&) const = default;

    static RowId read(std::span<const std::byte> bytes);
    void write(std::span<std::byte> bytes) const;
};

// −1, 0 or 1 as `a` lies before, at or after `b`.
int compareRowIds(const RowId& a, const RowId& b);

} // namespace engine
