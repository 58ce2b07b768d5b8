#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

#include "engine/file/disk_page_manager.h"
#include "engine/file/internal_db_direct_access_file.h"
#include "engine/file/page_no.h"
#include "engine/file/retry.h"
#include "engine/file/session_id.h"
#include "engine/file/table_lock_type.h"

namespace engine {

// The id of a locked record as its locks-file slot stores it (6 bytes: int32 page number,
// uint16 slot number).
struct RecordLockId {
    std::int32_t pageNo = -1;
    std::uint16_t slot = 0;

    friend bool operator==(const RecordLockId&, const RecordLockId&) = default;
};

// Table and record locks of the sessions of one database in multi-user mode, shared with other
// processes through each table's locks file (a direct-access file of type 7 "TableLocks Page").
// A table is identified by the start page of its locks file (its "table key"). With N = the
// file's size ÷ 12 (MaxConnections when the table was created):
//
//   t × N + s          lock byte: session s holds lock type t (0..4) on the table
//   5 × N + s          lock byte: session s holds a record lock on the table
//   6 × N + 6 × s      6 bytes: the RecordLockId session s has locked
//   start page byte 0  file lock: serialises changes; held throughout by an Exclusive holder
//
// Per session slot the manager keeps the locks held: {type, table, count, placed (the byte is
// locked in the file), relaxation}. A lock whose type is covered by another lock the session
// holds on the table is only counted, not placed. Every wait is bounded: a failed acquisition
// returns false after its tries; releases retry the file lock per the page manager's
// lockRetry() (4500 × 20 ms).
//
// Its critical section is the database's lock (`mutex`); it leaves it while it sleeps between
// attempts — except for levels the calling thread held before the call.
class DatabaseTableLockManager {
public:
    // Tries and back-off of the Commit and Write locks taken around a commit.
    static constexpr RetryPolicy kCommitLockRetry{900, std::chrono::milliseconds(100)};

    // `exclusive`: the database is open for this process alone; every table lock then succeeds
    // without being recorded. `commitRetry`: tries and back-off of the locks taken around a
    // commit.
    DatabaseTableLockManager(DiskPageManager& pages, std::int32_t maxConnections, bool exclusive,
                             std::recursive_mutex& mutex,
                             const RetryPolicy& commitRetry = kCommitLockRetry);

    // Size of a new table's locks file for `maxConnections` sessions.
    static std::int32_t locksFileSize(std::int32_t maxConnections) { return 12 * maxConnections; }

    // Lock type `type` on `table` for `session`, in up to `tries` attempts, `backOff` ÷ 2 plus a
    // random part of up to `backOff` ÷ 2 apart. False when other sessions' locks kept it out,
    // and when the session already holds Write on the table and asks for it again. With
    // `relaxation`, other sessions' Write locks do not keep out a TransactionWrite request.
    // Throws 20200 "Cannot set table lock. Try to repair database or to increase number of
    // allowed connections" when the session's byte lies beyond the table's locks file, 20203
    // "Cannot set table lock" when its byte cannot be locked, and the locks file's errors.
    bool acquireTableLock(SessionId session, PageNo table, TableLockType type, bool relaxation,
                          int tries, std::chrono::milliseconds backOff);
    // Counts the lock down; at 0, or with `all`, it is removed and its byte unlocked (placing
    // first the weaker locks it covered). False when the file lock could not be had for that;
    // the lock is then kept. Throws 20202 "Cannot remove table lock. Lock not found" when the
    // session does not hold it (unless `tolerant`), 20204 "Cannot unlock table".
    bool releaseTableLock(SessionId session, PageNo table, TableLockType type, bool all,
                          bool tolerant = false);

    // Locks record `id` of `table` for `session`: false when the session already has a record
    // lock on the table, or another session holds the same record through `tries` attempts
    // `pause` apart (and at most pause × tries in all). Counted only, not placed, while the
    // session holds the table Exclusive or TransactionWrite without relaxation. Throws 20200,
    // 20205 "Cannot lock record".
    bool lockRecord(SessionId session, PageNo table, RecordLockId id,
                    std::chrono::milliseconds pause, int tries);
    // Gives the session's record lock on `table` back; false when it holds none (or the file
    // lock could not be had: the lock is then kept). Throws 20206 "Cannot unlock record".
    bool unlockRecord(SessionId session, PageNo table);

    // Before a commit: a Commit lock on every table the session holds TransactionWrite on
    // (commit retry: 900 tries, 100 ms back-off). When one fails, every Commit lock of the session is given back and
    // the result is false; throws 20234 "Some table locks still exist" when that fails.
    bool prepareCommit(SessionId session);
    // After a commit or rollback: a Write lock on every table the session has a record locked
    // in (unless it holds one covering it); when all are had, every TransactionWrite and
    // Commit lock of the session is given back. False when a Write lock was not had.
    bool finishCommit(SessionId session);

    struct HeldLock {
        TableLockType type;
        PageNo table;
        int count;
        bool placed;
        bool relaxation;
    };
    // The locks `session` holds, in the order taken.
    std::vector<HeldLock> heldLocks(SessionId session) const;
    // Throws 20201 "Some table locks still exist" when `session` holds any lock.
    void requireNoLocks(SessionId session) const;

private:
    struct LocksFile {
        InternalDBDirectAccessFile file;
        std::int32_t sessions;   // N
    };
    using Guard = std::unique_lock<std::recursive_mutex>;

    std::vector<HeldLock>& listOf(SessionId session);
    const std::vector<HeldLock>* findList(SessionId session) const;
    HeldLock* find(SessionId session, PageNo table, TableLockType type);
    bool holdsCovering(SessionId session, PageNo table, TableLockType type, bool includeSame);
    LocksFile& locksFile(PageNo table);
    void forgetIfUnused(PageNo table);
    static void requireByte(const LocksFile& f, SessionId session);
    bool othersHold(LocksFile& f, SessionId session, TableLockType type);
    bool compatibleWithOthers(LocksFile& f, SessionId session, TableLockType type, bool relaxation);
    void placeCoveredLocks(LocksFile& f, SessionId session, PageNo table, TableLockType type);
    // Takes the table's file lock for changing the session's bytes — unless the session holds
    // it already through its Exclusive lock; `taken` says whether leaveFile must give it back.
    bool enterFile(LocksFile& f, SessionId session, PageNo table, bool& taken);
    static void leaveFile(LocksFile& f, bool taken);
    void sleepOutside(Guard& guard, std::chrono::milliseconds pause);

    bool acquire(Guard& guard, SessionId session, PageNo table, TableLockType type,
                 bool relaxation, int tries, std::chrono::milliseconds backOff);
    bool release(Guard& guard, SessionId session, PageNo table, TableLockType type, bool all,
                 bool tolerant);

    DiskPageManager& pages_;
    bool exclusive_;
    std::recursive_mutex& mutex_;
    RetryPolicy commitRetry_;
    std::vector<std::vector<HeldLock>> lists_;   // one per session slot
    std::map<std::int32_t, std::unique_ptr<LocksFile>> files_;   // by table key
    std::mt19937 random_;
};

} // namespace engine
