#pragma once

#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tools/vkdb/commands.h"

namespace vkdb {

// A command line split into its positional arguments, its "--name value" options and its
// "--name" switches.
struct ParsedArgs {
    std::vector<std::string> positional;
    std::map<std::string, std::string, std::less<>> options;
    std::set<std::string, std::less<>> switches;

    // The option's value, or `fallback` when it was not given.
    std::string option(std::string_view name, const std::string& fallback = {}) const;
    bool has(std::string_view name) const { return options.contains(name) || switches.contains(name); }

    // Throws UsageError unless there is one positional argument per name in `names`, which
    // name them in the message ("missing TABLE").
    void expectPositional(std::initializer_list<std::string_view> names) const;
};

// Splits `args`; every option must be one of `known` and have a value, or one of `switches`,
// which take none. Throws UsageError.
ParsedArgs parseArgs(Args args, std::initializer_list<std::string_view> known,
                     std::initializer_list<std::string_view> switches = {});

// `text` as a whole number from `min` to `max`. Throws UsageError naming `what`.
int parseNumber(const std::string& text, std::string_view what, int min, int max);

} // namespace vkdb
