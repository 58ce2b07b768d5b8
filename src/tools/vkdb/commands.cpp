#include "tools/vkdb/commands.h"

#include <array>

namespace vkdb {

std::span<const Command> allCommands()
{
    static const std::array commands{
        Command{"create",
                "FILE [--page-size N] [--max-connections N] [--password P [--algorithm 0..7]]",
                runCreate},
        Command{"info", "FILE [--password P]", runInfo},
        Command{"tables", "FILE [--password P]", runTables},
    };
    return commands;
}

} // namespace vkdb
