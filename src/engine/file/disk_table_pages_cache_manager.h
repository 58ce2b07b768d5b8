#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/file/session_id.h"

namespace engine {

// Multi-user bookkeeping that lets a session trust cached pages of a table it has already
// validated in the current lock period. Per session and table it counts the read and commit
// locks the table layer holds and keeps a stamp (the table's UpdateCount read from its
// MostUpdated file); per session it keeps a stack of current tables.
//
// The table layer brackets each table operation:
//     readLockTaken(s, t);  if (!hasStamp(s, t)) setStamp(s, t, updateCount);
//     pushCurrentTable(s, t);  ... pages ...  popCurrentTable(s);  readLockReleased(s, t);
// A table's stamp is cleared when both of its lock counts are back at 0.
class DiskTablePagesCacheManager {
public:
    // Identifies a table object of the table layer (e.g. its TableID).
    using TableKey = std::int32_t;

    void readLockTaken(SessionId session, TableKey table);
    void readLockReleased(SessionId session, TableKey table);
    void commitLockTaken(SessionId session, TableKey table);
    void commitLockReleased(SessionId session, TableKey table);

    bool hasStamp(SessionId session, TableKey table) const;
    void setStamp(SessionId session, TableKey table, std::int32_t stamp);

    void pushCurrentTable(SessionId session, TableKey table);
    // Pops the session's current table; nothing when its stack is empty.
    void popCurrentTable(SessionId session);

    // The stamp of the session's current table, when it has one (what a validated page stores).
    std::optional<std::int32_t> currentStamp(SessionId session) const;
    // The same, but only while that table also has a read or commit lock counted (what a
    // cached page must match to be trusted).
    std::optional<std::int32_t> lockedStamp(SessionId session) const;

private:
    struct TableInfo {
        TableKey key;
        int readLocks = 0;
        int commitLocks = 0;
        bool stampSet = false;
        std::int32_t stamp = 0;
    };
    struct SessionInfo {
        std::vector<TableInfo> tables;
        std::vector<TableKey> current;   // stack, top at the back
    };

    SessionInfo& info(SessionId session);
    const SessionInfo* findInfo(SessionId session) const;
    TableInfo& table(SessionId session, TableKey key);
    const TableInfo* currentTable(SessionId session) const;
    static void countDown(int& count, TableInfo& t);

    std::vector<SessionInfo> sessions_;   // index: session id + 2
};

} // namespace engine
