/*
 * parseArgList sorts each argument into positionals, valued options or switches in one pass, and
 * callers then check the positional count with expectPositional and read values with option, flag
 * and parseCount.
 */
#include "tools/vkdb/arg_list.h"

#include <algorithm>
#include <charconv>

namespace vkdb {

std::string ArgList::option(std::string_view name, const std::string& fallback) const
{
    const auto it = options.find(name);
    return it == options.end() ? fallback : it->second;
}

void ArgList::expectPositional(std::initializer_list<std::string_view> names) const
{
    // With names {TABLE, KEY}, three positionals report the third as unexpected and one positional
    // reports "missing KEY".
    if (positional.size() > names.size())
        throw UsageError{"unexpected argument '" + positional[names.size()] + "'"};
    if (positional.size() < names.size())
        throw UsageError{"missing " + std::string(names.begin()[positional.size()])};
}

ArgList parseArgList(Args args, std::initializer_list<std::string_view> valued,
                     std::initializer_list<std::string_view> switches)
{
    ArgList out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Anything not starting with "--", including "-x" and "-", is positional.
        if (!a.starts_with("--")) {
            out.positional.push_back(a);
            continue;
        }
        // Switches are looked up first, so a name in both lists acts as a switch; a repeated flag
        // is kept once.
        if (std::find(switches.begin(), switches.end(), a) != switches.end()) {
            out.flags.insert(a);
        } else if (std::find(valued.begin(), valued.end(), a) != valued.end()) {
            if (i + 1 == args.size())
                throw UsageError{a + " needs a value"};
            // The next argument is taken as the value even if it starts with "--"; a repeated
            // option keeps its last value.
            out.options[a] = args[++i];
        } else {
            throw UsageError{"unknown option '" + a + "'"};
        }
    }
    return out;
}

long long parseCount(const std::string& text, std::string_view what, long long min, long long max)
{
    long long value = 0;
    // from_chars accepts a leading '-' but no '+' or spaces; "12x", an empty text and a value out
    // of the long long range are all rejected as well as one outside min…max.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || value < min || value > max)
        throw UsageError{std::string(what) + " must be a number from " + std::to_string(min) + " to " +
                         std::to_string(max) + ": '" + text + "'"};
    return value;
}

} // namespace vkdb
