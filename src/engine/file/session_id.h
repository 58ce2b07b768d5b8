#pragma once

#include <compare>
#include <cstdint>

namespace engine {

// Session id of the page cache: session slot numbers (0 and up) for user sessions, −2 for the
// engine's own changes of system files and table structures. −1 is never a valid session.
class SessionId {
public:
    constexpr explicit SessionId(std::int32_t value) : value_(value) {}

    constexpr std::int32_t value() const { return value_; }
    constexpr bool isValid() const { return value_ != -1; }

    friend constexpr auto operator<=>(SessionId, SessionId) = default;

private:
    std::int32_t value_;
};

inline constexpr SessionId kSystemSessionId{-2};

} // namespace engine
