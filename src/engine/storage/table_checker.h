#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/storage/page_store.h"
#include "engine/storage/table_header.h"
#include "engine/storage/table_metadata.h"

namespace engine {

// The integrity check of one stored table, for tools: it reads, never writes. It walks the
// records in physical order, reading every BLOB value, and counts them against the header's
// RecordCount and the record page index; it verifies every index tree, finds every record's
// entry in every index, follows every entry to its record and, for a unique index, looks for
// a key held twice. Each fault is described with the page and slot of the record or the page
// and entry number of the index entry concerned; the check goes on past a fault wherever the
// structure still allows it.
class TableChecker {
public:
    // Checks the table `tableId` whose definitions are `meta` and whose counters are `header`,
    // reading through `pages`.
    TableChecker(PageStore& pages, TableMetadata meta, const TableHeader& header, std::int32_t tableId);

    // Runs the check. Returns the faults found, one text each; empty for a sound table.
    std::vector<std::string> run();

    // Records the walk met (valid after run()).
    std::int64_t recordsFound() const { return recordsFound_; }

private:
    PageStore& pages_;
    TableMetadata meta_;
    TableHeader header_;
    std::int32_t tableId_;
    std::int64_t recordsFound_ = 0;
};

} // namespace engine
