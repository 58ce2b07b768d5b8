/*
 * Lists the tables of a database file: for each record from DatabaseReader, its name, a tab, its
 * TableID and the page numbers of its metadata, MostUpdated and locks files. It takes exactly one
 * FILE and an optional --password.
 */
#include <iomanip>
#include <ostream>

#include "tools/vkdb/commands.h"
#include "tools/vkdb/database_reader.h"
#include "tools/vkdb/options.h"

namespace vkdb {

int runTables(Args args, std::ostream& out)
{
    const ParsedArgs parsed = parseArgs(args, {"--password"});
    if (parsed.positional.size() != 1)
        throw UsageError{parsed.positional.empty() ? "missing FILE" : "too many arguments"};

    DatabaseReader reader(parsed.positional[0], parsed.option("--password"));
    for (const engine::TableListRecord& t : reader.tables()) {
        out << t.tableName << "\tTableID " << t.tableId << ", metadata page "
            << t.metadataFile.value() << ", MostUpdated page " << t.mostUpdatedFile.value()
            << ", locks page " << t.locksFile.value() << '\n';
    }
    return 0;
}

} // namespace vkdb
