#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tools/vkdb/commands.h"

namespace vkdb {

// A command line split into its positional arguments and its "--name value" options.
struct ParsedArgs {
    std::vector<std::string> positional;
    std::map<std::string, std::string, std::less<>> options;

    // The option's value, or `fallback` when it was not given.
    std::string option(std::string_view name, const std::string& fallback = {}) const;
};

// Splits `args`; every option must be one of `known` and have a value. Throws UsageError.
ParsedArgs parseArgs(Args args, std::initializer_list<std::string_view> known);

// `text` as a whole number from `min` to `max`. Throws UsageError naming `what`.
int parseNumber(const std::string& text, std::string_view what, int min, int max);

} // namespace vkdb
