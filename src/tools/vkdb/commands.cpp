#include "tools/vkdb/commands.h"

#include <array>

namespace vkdb {

std::span<const Command> allCommands()
{
    static const std::array commands{
        Command{"create", "FILE [--page-size N]", runCreate},
        Command{"info", "FILE", runInfo},
    };
    return commands;
}

} // namespace vkdb
