#pragma once

#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

namespace vkdb {

// Arguments after the command name, as given on the command line.
using Args = std::span<const std::string>;

// A command writes its report to `out` and returns the process exit code. Failures of the
// engine propagate as exceptions; main prints them and exits non-zero.
struct Command {
    std::string_view name;
    std::string_view usage;
    int (*run)(Args args, std::ostream& out);
};

// Every command of the tool, in the order `help` lists them.
std::span<const Command> allCommands();

// Thrown for a command line that does not fit the command's usage.
struct UsageError {
    std::string message;
};

// vkdb create FILE [--page-size N] [--max-connections N] [--password P [--algorithm N]]:
// a new, empty database.
int runCreate(Args args, std::ostream& out);
// vkdb info FILE [--password P]: header fields, area offsets, the page map, the system
// directory, the session slots and the tables of a database.
int runInfo(Args args, std::ostream& out);
// vkdb tables FILE [--password P]: the tables of a database, one line each, in catalogue order.
int runTables(Args args, std::ostream& out);

} // namespace vkdb
