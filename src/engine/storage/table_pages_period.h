#pragma once

#include <cstdint>

#include "engine/file/disk_table_pages_cache_manager.h"
#include "engine/file/session_id.h"

namespace engine {

// One table operation as the multi-user page cache sees it, from construction to destruction:
// the table's lock is counted (a read lock, or a commit lock for a change); once the caller has
// reloaded the table's header, enter() gives the table its stamp for the period and makes it
// the session's current table. Cached pages validated under the same stamp are then trusted
// without a disk access, any other cached page is checked against the file. A default-made
// period (single-user) does nothing.
class TablePagesPeriod {
public:
    using TableKey = DiskTablePagesCacheManager::TableKey;

    TablePagesPeriod() = default;
    TablePagesPeriod(DiskTablePagesCacheManager& cache, SessionId session, TableKey table, bool change);
    TablePagesPeriod(const TablePagesPeriod&) = delete;
    TablePagesPeriod& operator=(const TablePagesPeriod&) = delete;
    // Leaves the period: the table stops being current, its lock count goes down (the stamp
    // is cleared with the last count).
    ~TablePagesPeriod();

    // Sets the table's stamp unless the period has one already, and makes it current.
    void enter(std::int32_t stamp);

private:
    DiskTablePagesCacheManager* cache_ = nullptr;
    SessionId session_{0};
    TableKey table_ = 0;
    bool change_ = false;
    bool entered_ = false;
};

} // namespace engine
