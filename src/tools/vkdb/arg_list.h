#pragma once

#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tools/vkdb/commands.h"

namespace vkdb {

// A command line split into positional arguments, "--name value" options and "--name" flags.
struct ArgList {
    std::vector<std::string> positional;
    std::map<std::string, std::string, std::less<>> options;
    std::set<std::string, std::less<>> flags;

    // The option's value, or `fallback` when it was not given.
    std::string option(std::string_view name, const std::string& fallback = {}) const;
    bool flag(std::string_view name) const { return flags.contains(name); }

    // Throws UsageError unless exactly `count` positional arguments were given; `names` names
    // them for the message ("missing TABLE").
    void expectPositional(std::initializer_list<std::string_view> names) const;
};

// Splits `args`. Options in `valued` take the next argument as their value; those in
// `switches` take none. Anything else starting with "--" is a UsageError.
ArgList parseArgList(Args args, std::initializer_list<std::string_view> valued,
                     std::initializer_list<std::string_view> switches = {});

// `text` as a whole number from `min` to `max`. Throws UsageError naming `what`.
long long parseCount(const std::string& text, std::string_view what, long long min, long long max);

} // namespace vkdb
