#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/access/table_storage.h"

namespace engine {

// What the check of one table found.
struct TableCheckResult {
    std::string table;
    std::int64_t recordCount = 0;   // the header's RecordCount
    std::int64_t recordsFound = 0;  // records the walk met
    std::vector<std::string> problems;
};

// What the check of a database file found.
struct DatabaseCheckResult {
    std::vector<std::string> fileProblems;   // faults of the file as a whole
    std::vector<TableCheckResult> tables;    // in catalogue order

    bool sound() const;
};

// Checks every table of the database file `settings.fileName` on disk (see TableChecker):
// records against RecordCount and the record page index, BLOB values, index trees and the
// entries of every record in every index. Reads only: nothing is written, not even for a file
// that was not closed correctly, which is reported as a fault of the file. A table whose
// definitions or counters cannot be read is reported and the check goes on with the next.
// Throws the failures of opening the file (missing file, wrong password, not a database).
DatabaseCheckResult checkDatabaseFile(const DatabaseFileSettings& settings);

} // namespace engine
