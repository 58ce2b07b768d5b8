#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace engine {

// Failures the table objects raise themselves: component errors ("Database2: Database name
// missing") and errors of storing a record ("Engine Error # -8 " + the check's text). Errors
// of the engine below pass through as EngineError.
class AccessError : public std::runtime_error {
public:
    // A component error of the object called `objectName`.
    static AccessError component(std::string_view objectName, std::string_view text);
    // An error of storing a record, with its negative result code.
    static AccessError store(int code, std::string_view text);
    // A failure reported by its text alone ("Error adding record").
    static AccessError plain(std::string_view text, int code = 0);

    // The result code of a store error; 0 for component errors.
    int resultCode() const noexcept { return code_; }

private:
    AccessError(std::string text, int code) : std::runtime_error(std::move(text)), code_(code) {}
    int code_;
};

} // namespace engine
