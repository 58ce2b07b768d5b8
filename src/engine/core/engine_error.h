#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace engine {

// One argument of a formatted engine message.
using FormatArg = std::variant<std::int64_t, double, std::string>;

// Formats `format` with printf-like directives (%d %u %x %s %f %g %e %%, with flags, width and
// precision). Sets `ok` to false, and returns an empty text, when the arguments do not fit the
// directives (a missing argument or one of the wrong kind).
std::string formatMessage(std::string_view format, const std::vector<FormatArg>& args, bool& ok);

// Builds the final text of an engine failure. A plain message gets the code as "%.5d"; a
// formatted one gets it as "%5d", and falls back to the format text plus " Arguments are
// invalid!" when the arguments do not fit.
std::string plainErrorText(std::string_view message, std::int32_t code);
std::string formattedErrorText(std::string_view format, const std::vector<FormatArg>& args,
                               std::int32_t code);

// Every failure of the table engine: a message and the engine's native error code.
class EngineError : public std::runtime_error {
public:
    // Plain message: "text - Native error: 10470".
    EngineError(std::int32_t code, std::string_view message);

    // Message built from a format and its arguments: "text - Native error: 10470".
    template <class... Args>
        requires(sizeof...(Args) > 0)
    EngineError(std::int32_t code, std::string_view format, Args&&... args)
        : std::runtime_error(formattedErrorText(format, {toArg(std::forward<Args>(args))...}, code)),
          code_(code)
    {
    }

    std::int32_t nativeCode() const noexcept { return code_; }

private:
    template <class T>
    static FormatArg toArg(T&& v)
    {
        using D = std::remove_cvref_t<T>;
        if constexpr (std::is_same_v<D, bool>)
            return std::int64_t{v ? 1 : 0};
        else if constexpr (std::is_integral_v<D> || std::is_enum_v<D>)
            return static_cast<std::int64_t>(v);
        else if constexpr (std::is_floating_point_v<D>)
            return static_cast<double>(v);
        else
            return std::string(std::string_view(v));
    }

    std::int32_t code_;
};

} // namespace engine
