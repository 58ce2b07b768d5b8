#pragma once

#include <cstdint>

#include "engine/file/disk_page_manager.h"
#include "engine/file/internal_db_direct_access_file.h"
#include "engine/file/session_id.h"

namespace engine {

// The session slots of a database: a direct-access internal file of type 5 "ActiveSessionList
// Page" whose FileSize is MaxConnections. File position i is the lock byte of slot i, held by
// whoever has a session connected in that slot; the file lock (byte 0 of its start page)
// serialises slot changes between processes. Its content bytes are never read or written.
//
// Waits for the file lock are the page manager's lockRetry() (4500 × 20 ms).
class ActiveSessionsFile {
public:
    explicit ActiveSessionsFile(DiskPageManager& pages);

    // Creates the file of a new database with `maxConnections` slots, for SystemSessionId.
    // Returns its start page.
    PageNo create(std::int32_t maxConnections);
    // Opens the file at `startPage` (the errors of InternalDBDirectAccessFile::openInternalFile).
    void open(PageNo startPage);
    bool isOpen() const { return file_.isOpen(); }
    PageNo startPage() const { return file_.startPage(); }

    // Slots usable: the stored size, but no more than the chain holds.
    std::int32_t slotCount();

    // Locks the first free slot and returns it as the session's id. Throws 20094 "Cannot
    // connect session. Maximum connections quantity exceeded or database is open in
    // single-user mode" when every slot is taken, and 20093 "Cannot unlock sessions file".
    SessionId takeSessionSlot();
    // Unlocks slot `session`. Throws 20095 "Cannot disconnect session" and 20096 "Cannot unlock
    // sessions file".
    void releaseSessionSlot(SessionId session);
    // Locks every slot when none is taken (single-user: this process alone) and returns true;
    // false, locking nothing, when some slot is held. Throws 20240 "Cannot unlock sessions
    // file".
    bool tryLockAllSlots();
    // Unlocks every slot locked by tryLockAllSlots. Throws 20241 "Cannot unlock sessions file".
    void releaseAllSlots();
    // How many slots somebody (this process included) holds, counted under the file lock so
    // that no slot changes meanwhile.
    std::int32_t slotsInUse();

private:
    // Holds the file lock for a scope, when it could be taken within the retry policy.
    class FileLock;

    DiskPageManager& pages_;
    InternalDBDirectAccessFile file_;
};

} // namespace engine
