/*
 * Turns engine failures into message text. formatMessage copies a printf-like format and hands
 * each directive, with its flags, width and precision, to formatOne, which checks the argument's
 * kind and renders it through snprintf. formattedErrorText falls back to the raw format when any
 * directive cannot be filled. Both it and plainErrorText append the native code, which EngineError
 * keeps beside the text.
 */
#include "engine/core/engine_error.h"

#include <cstdio>

namespace engine {

namespace {

bool isConversion(char c)
{
    return c == 'd' || c == 'u' || c == 'x' || c == 'X' || c == 's' || c == 'f' || c == 'g' ||
           c == 'e' || c == 'n' || c == 'm';
}

// Formats one directive `directive` ("%-5.2d" without the final letter) with `conv` and `arg`.
bool formatOne(const std::string& directive, char conv, const FormatArg& arg, std::string& out)
{
    char buf[512];
    int n = 0;
    switch (conv) {
    case 'd':
    case 'u':
    case 'x':
    case 'X': {
        const auto* v = std::get_if<std::int64_t>(&arg);
        if (!v)
            return false;
        // Integers are held as int64, so an 'll' length modifier is added: '%-5' with 'd' and 42
        // becomes '%-5lld' and gives '42   '.
        const std::string f = directive + "ll" + (conv == 'u' ? 'u' : conv);
        n = std::snprintf(buf, sizeof buf, f.c_str(), static_cast<long long>(*v));
        break;
    }
    case 'f':
    case 'g':
    case 'e':
    case 'n':
    case 'm': {
        double d = 0;
        if (const auto* v = std::get_if<double>(&arg))
            d = *v;
        else
            return false;
        // 'n' and 'm' have no printf conversion of their own and print as fixed-point 'f'.
        const std::string f = directive + (conv == 'n' || conv == 'm' ? 'f' : conv);
        n = std::snprintf(buf, sizeof buf, f.c_str(), d);
        break;
    }
    case 's': {
        const auto* v = std::get_if<std::string>(&arg);
        if (!v)
            return false;
        const std::string f = directive + 's';
        // A string has no length bound, so it is first measured with a null buffer and then
        // written into a string of exactly that size. The extra unit holds the terminator snprintf
        // writes.
        n = std::snprintf(nullptr, 0, f.c_str(), v->c_str());
        std::string s(static_cast<size_t>(n), '\0');
        std::snprintf(s.data(), s.size() + 1, f.c_str(), v->c_str());
        out += s;
        return true;
    }
    default:
        return false;
    }
    if (n < 0)
        return false;
    out.append(buf, std::min<size_t>(static_cast<size_t>(n), sizeof buf - 1));
    return true;
}

} // namespace

std::string formatMessage(std::string_view format, const std::vector<FormatArg>& args, bool& ok)
{
    std::string out;
    size_t next = 0;
    ok = true;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        size_t j = i + 1;
        // Only '-', '.' and digits are scanned: for '%-5.2f', j stops at 'f' and the directive
        // passed on is '%-5.2'.
        while (j < format.size() && (format[j] == '-' || format[j] == '.' ||
                                     (format[j] >= '0' && format[j] <= '9')))
            ++j;
        // A format ending inside a directive, an unknown letter or a missing argument fails the
        // whole message; extra arguments are not checked.
        if (j >= format.size() || !isConversion(format[j]) || next >= args.size()) {
            ok = false;
            return {};
        }
        if (!formatOne(std::string(format.substr(i, j - i)), format[j], args[next++], out)) {
            ok = false;
            return {};
        }
        i = j;
    }
    return out;
}

std::string plainErrorText(std::string_view message, std::int32_t code)
{
    char num[16];
    // Zero-padded to five digits: code 42 gives '00042'.
    std::snprintf(num, sizeof num, "%.5d", static_cast<int>(code));
    return std::string(message) + " - Native error: " + num;
}

std::string formattedErrorText(std::string_view format, const std::vector<FormatArg>& args,
                               std::int32_t code)
{
    bool ok = false;
    std::string text = formatMessage(format, args, ok);
    if (!ok)
        text = std::string(format) + " Arguments are invalid!";
    char num[16];
    // Space-padded instead: code 42 gives '   42'.
    std::snprintf(num, sizeof num, "%5d", static_cast<int>(code));
    return text + " - Native error: " + num;
}

EngineError::EngineError(std::int32_t code, std::string_view message)
    : std::runtime_error(plainErrorText(message, code)), code_(code)
{
}

} // namespace engine
