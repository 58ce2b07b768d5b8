/*
 * Turns a command's argument list into positional arguments, valued options and switches, and
 * checks counts and numbers, throwing UsageError for each fault. Commands call parseArgs first,
 * then expectPositional or their own count check, then read values with option and parseNumber.
 */
#include "tools/vkdb/options.h"

#include <algorithm>
#include <charconv>

namespace vkdb {

std::string ParsedArgs::option(std::string_view name, const std::string& fallback) const
{
    const auto it = options.find(name);
    return it == options.end() ? fallback : it->second;
}

void ParsedArgs::expectPositional(std::initializer_list<std::string_view> names) const
{
    // Surplus arguments are reported before missing ones; the surplus one named is at index
    // names.size(), so with names {FILE} and two positionals the message names the second.
    if (positional.size() > names.size())
        throw UsageError{"unexpected argument '" + positional[names.size()] + "'"};
    if (positional.size() < names.size())
        throw UsageError{"missing " + std::string(names.begin()[positional.size()])};
}

ParsedArgs parseArgs(Args args, std::initializer_list<std::string_view> known,
                     std::initializer_list<std::string_view> switches)
{
    ParsedArgs parsed;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Only a leading "--" marks an option, so "-x" or a lone "-" is taken as a positional
        // argument.
        if (a.rfind("--", 0) != 0) {
            parsed.positional.push_back(a);
            continue;
        }
        // Switches are tested before known options, so a name in both lists takes no value.
        if (std::find(switches.begin(), switches.end(), a) != switches.end()) {
            parsed.switches.insert(a);
            continue;
        }
        if (std::find(known.begin(), known.end(), a) == known.end())
            throw UsageError{"unknown option '" + a + "'"};
        if (i + 1 == args.size())
            throw UsageError{a + " needs a value"};
        // The value is taken by advancing i even when it starts with "--", so "--mode --x" gives
        // "--x" as the value; a repeated option keeps its last value.
        parsed.options[a] = args[++i];
    }
    return parsed;
}

int parseNumber(const std::string& text, std::string_view what, int min, int max)
{
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars accepts a leading minus but no plus sign or blanks; the end test rejects trailing
    // text such as "3x", and an empty text fails through ec.
    if (ec != std::errc{} || end != text.data() + text.size() || value < min || value > max)
        throw UsageError{std::string(what) + " must be a number from " + std::to_string(min) +
                         " to " + std::to_string(max) + ": '" + text + "'"};
    return value;
}

} // namespace vkdb
