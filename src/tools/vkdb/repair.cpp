/*
 * Opens a database file through DatabaseAccess with callbacks that print repair and conversion
 * messages and keep any repair report; when no report comes, it runs a full file check and prints
 * it. The exit code is 1 for a report or an unsound file, else 0.
 */
#include <iostream>
#include <ostream>

#include "engine/access/database_file_check.h"
#include "tools/vkdb/options.h"
#include "tools/vkdb/commands.h"
#include "tools/vkdb/database_access.h"

namespace vkdb {

int runRepair(Args args, std::ostream& out)
{
    const ParsedArgs a = parseArgs(args, {"--password"});
    a.expectPositional({"FILE"});
    const std::string& file = a.positional[0];
    // Both are set from inside the callbacks during open, so they are declared outside the block.
    bool rebuilt = false;
    std::string report;
    {
        DatabaseAccess access(file, a.option("--password"));
        engine::Database& db = access.database();
        // Returning true accepts the repair; either this or the conversion callback marks the file
        // as rebuilt.
        db.confirmRepair = [&] {
            out << "Database file was not correctly closed last time: repairing it\n";
            rebuilt = true;
            return true;
        };
        db.announceConversion = [&] {
            out << "Database file is of old format: converting it to the current format\n";
            rebuilt = true;
        };
        // Returning true lets the repair go on; the flush makes each percentage appear at once.
        db.repairProgress = [&](int percent) {
            out << "Repairing Database... " << percent << "%\n" << std::flush;
            return true;
        };
        db.repairReport = [&](const std::string& text) { report = text; };
        access.open();
    }
    if (!rebuilt)
        out << "Database file was closed correctly: nothing to repair\n";
    // A non-empty report goes to stderr and the file check is skipped.
    if (!report.empty()) {
        std::cerr << report;
        return 1;
    }
    engine::DatabaseFileSettings settings;
    settings.fileName = file;
    settings.password = a.option("--password");
    const engine::DatabaseCheckResult result = engine::checkDatabaseFile(settings);
    printCheckResult(result, out);
    return result.sound() ? 0 : 1;
}

} // namespace vkdb
