/*
 * Holds the table of every subcommand: its name, its usage text and the function that runs it. The
 * table is built once and returned as a span, so callers see the entries in the order written
 * here.
 */
#include "tools/vkdb/commands.h"

#include <array>

namespace vkdb {

std::span<const Command> allCommands()
{
    // A function-local static lives for the whole program, so the returned span never dangles. The
    // element type and count are deduced from the initializers.
    static const std::array commands{
        Command{"create",
                "FILE [--page-size N] [--max-connections N] [--password P [--algorithm 0..7]]",
                runCreate},
        Command{"info", "FILE [--password P]", runInfo},
        Command{"tables", "FILE [--password P]", runTables},
        Command{"import", "FILE TABLE SOURCE [--create dictionary|word] [--strict] [--password P]", runImport},
        Command{"export", "FILE TABLE [--format jsonl|tsv] [--password P]", runExport},
        Command{"dump", "FILE TABLE [--limit N] [--password P]", runDump},
        Command{"check", "FILE [--password P]", runCheck},
        Command{"repair", "FILE [--password P]", runRepair},
        Command{"pack", "--algorithm 1..3 --mode 0..9 IN OUT", runPack},
        Command{"unpack", "--algorithm 1..3 IN OUT", runUnpack},
    };
    return commands;
}

} // namespace vkdb
