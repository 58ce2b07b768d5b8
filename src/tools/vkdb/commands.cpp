#include "tools/vkdb/commands.h"

#include <array>

namespace vkdb {

std::span<const Command> allCommands()
{
    static const std::array<Command, 0> commands{};
    return commands;
}

} // namespace vkdb
