#pragma once

#include <stdexcept>
#include <string>

namespace platform {

// Every failure of the speech, recognition and character services: a missing engine, voice,
// model or file, input they cannot use, or a call in a state that does not allow it. The text
// says what failed; callers guard their calls and decide whether to show it.
class PlatformError : public std::runtime_error {
public:
    explicit PlatformError(const std::string& message) : std::runtime_error(message) {}
};

} // namespace platform
