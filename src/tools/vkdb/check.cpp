/*
 * Runs the integrity check on one database file and prints its report. runCheck reads FILE and an
 * optional password, hands them to the engine's checker, and passes the result to
 * printCheckResult. printCheckResult lists file-level problems, then each table with its record
 * count and its own problems, then a summary built from problemCount. The exit code comes from the
 * result's sound() verdict.
 */
#include <ostream>

#include "engine/access/database_file_check.h"
#include "tools/vkdb/options.h"
#include "tools/vkdb/commands.h"

namespace vkdb {

namespace {

// Sums the file-level problems and the problems of every table; for example, one file problem plus
// tables with 2 and 0 problems gives 3.
std::size_t problemCount(const engine::DatabaseCheckResult& r)
{
    std::size_t n = r.fileProblems.size();
    for (const auto& t : r.tables)
        n += t.problems.size();
    return n;
}

} // namespace

void printCheckResult(const engine::DatabaseCheckResult& result, std::ostream& out)
{
    for (const auto& p : result.fileProblems)
        out << "File: " << p << '\n';
    for (const auto& t : result.tables) {
        out << "Table '" << t.table << "': " << t.recordsFound << " records";
        // The stored RecordCount is printed only when it differs from the number of records the
        // check actually found.
        if (t.recordCount != t.recordsFound)
            out << " (RecordCount " << t.recordCount << ")";
        out << (t.problems.empty() ? ", sound\n" : "\n");
        for (const auto& p : t.problems)
            out << "  " << p << '\n';
    }
    const std::size_t n = problemCount(result);
    if (n == 0)
        out << "No problems found in " << result.tables.size() << " table" << (result.tables.size() == 1 ? "" : "s")
            << '\n';
    else
        out << n << " problem" << (n == 1 ? "" : "s") << " found\n";
}

int runCheck(Args args, std::ostream& out)
{
    const ParsedArgs a = parseArgs(args, {"--password"});
    a.expectPositional({"FILE"});
    engine::DatabaseFileSettings settings;
    settings.fileName = a.positional[0];
    settings.password = a.option("--password");
    const engine::DatabaseCheckResult result = engine::checkDatabaseFile(settings);
    printCheckResult(result, out);
    return result.sound() ? 0 : 1;
}

} // namespace vkdb
