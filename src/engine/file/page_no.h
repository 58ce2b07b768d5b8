#pragma once

#include <compare>
#include <cstdint>

namespace engine {

// Number of a page in the database file: signed 32-bit as stored, −1 meaning "no page".
// Page N lies at file offset PageBase + N × PageSize.
class PageNo {
public:
    constexpr PageNo() = default;
    constexpr explicit PageNo(std::int32_t value) : value_(value) {}

    constexpr std::int32_t value() const { return value_; }
    constexpr bool isNone() const { return value_ == -1; }

    friend constexpr auto operator<=>(PageNo, PageNo) = default;

private:
    std::int32_t value_ = -1;
};

inline constexpr PageNo kNoPage{};

} // namespace engine
