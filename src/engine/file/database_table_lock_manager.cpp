/*
 * Keeps table and record locks per session, both as byte locks in a locks file opened for each
 * table and as an in-memory list per session. Each public method takes the shared recursive mutex.
 * To place a lock it takes the file lock, checks other sessions' bytes for conflicts, locks its
 * own byte and drops the file lock; an Exclusive holder instead keeps the file lock. A lock
 * covered by a stronger held lock is only listed, unplaced, and gets its byte when that lock is
 * released. With exclusive_ set, acquireTableLock and releaseTableLock return true at once and
 * record locks are only listed.
 */
#include "engine/file/database_table_lock_manager.h"

#include <algorithm>
#include <array>
#include <thread>

#include "engine/core/byte_order.h"
#include "engine/core/engine_error.h"

namespace engine {

namespace {

// Lock bytes are grouped by type, one byte per session: with 4 sessions, a type of value 2 held by
// session 1 uses byte 2 * 4 + 1 = 9.
std::int32_t byteOf(TableLockType type, std::int32_t sessions, SessionId session)
{
    return static_cast<std::int32_t>(type) * sessions + session.value();
}

std::int32_t recordIdOf(std::int32_t sessions, std::int32_t session)
{
    // The 6-byte record ids (int32 page, uint16 slot) start at 6 * sessions, after the record lock
    // bytes at 5 * sessions; with 4 sessions, session 2's id lies at bytes 36..41, and the whole
    // file is 12 bytes per session.
    return 6 * sessions + 6 * session;
}

} // namespace

// One list per session slot, none for a negative count; random_ jitters the retry pauses.
DatabaseTableLockManager::DatabaseTableLockManager(DiskPageManager& pages,
                                                   std::int32_t maxConnections, bool exclusive,
                                                   std::recursive_mutex& mutex,
                                                   const RetryPolicy& commitRetry)
    : pages_(pages),
      exclusive_(exclusive),
      mutex_(mutex),
      commitRetry_(commitRetry),
      lists_(static_cast<std::size_t>(std::max(maxConnections, 0))),
      random_(std::random_device{}())
{
}

// --- bookkeeping ---------------------------------------------------------------------------------

std::vector<DatabaseTableLockManager::HeldLock>& DatabaseTableLockManager::listOf(SessionId session)
{
    // A session outside the lists throws 20200, whereas findList returns null so that the
    // read-only queries can answer for such a session.
    if (session.value() < 0 || static_cast<std::size_t>(session.value()) >= lists_.size())
        throw EngineError(20200, "Cannot set table lock. Try to repair database or to increase "
                                 "number of allowed connections");
    return lists_[static_cast<std::size_t>(session.value())];
}

const std::vector<DatabaseTableLockManager::HeldLock>*
DatabaseTableLockManager::findList(SessionId session) const
{
    if (session.value() < 0 || static_cast<std::size_t>(session.value()) >= lists_.size())
        return nullptr;
    return &lists_[static_cast<std::size_t>(session.value())];
}

DatabaseTableLockManager::HeldLock* DatabaseTableLockManager::find(SessionId session, PageNo table,
                                                                   TableLockType type)
{
    for (HeldLock& h : listOf(session)) {
        if (h.table == table && h.type == type)
            return &h;
    }
    return nullptr;
}

bool DatabaseTableLockManager::holdsCovering(SessionId session, PageNo table, TableLockType type,
                                             bool includeSame)
{
    // Both calls return the same vector, so begin and end belong to one range; includeSame false
    // ignores a held lock of the very type asked for.
    return std::any_of(listOf(session).begin(), listOf(session).end(), [&](const HeldLock& h) {
        return h.table == table && (includeSame || h.type != type) && lockTypeCovers(h.type, type);
    });
}

std::vector<DatabaseTableLockManager::HeldLock> DatabaseTableLockManager::heldLocks(SessionId session) const
{
    const Guard guard(mutex_);
    const auto* list = findList(session);
    return list ? *list : std::vector<HeldLock>{};
}

void DatabaseTableLockManager::requireNoLocks(SessionId session) const
{
    const Guard guard(mutex_);
    const auto* list = findList(session);
    if (list && !list->empty())
        throw EngineError(20201, "Some table locks still exist");
}

DatabaseTableLockManager::LocksFile& DatabaseTableLockManager::locksFile(PageNo table)
{
    // Opened on first use and cached per table until forgetIfUnused drops it; a 48-byte locks file
    // gives 4 sessions.
    auto& slot = files_[table.value()];
    if (!slot) {
        auto opened = std::make_unique<LocksFile>(
            LocksFile{InternalDBDirectAccessFile(pages_, PageType::TableLocks), 0});
        opened->file.openInternalFile(table);
        opened->sessions = opened->file.getSize() / 12;
        slot = std::move(opened);
    }
    return *slot;
}

void DatabaseTableLockManager::forgetIfUnused(PageNo table)
{
    // The file stays open while any session still lists a lock on the table.
    for (const auto& list : lists_) {
        for (const HeldLock& h : list) {
            if (h.table == table)
                return;
        }
    }
    files_.erase(table.value());
}

void DatabaseTableLockManager::requireByte(const LocksFile& f, SessionId session)
{
    // Sessions beyond those the locks file was sized for have no byte and get 20200.
    if (session.value() >= f.sessions)
        throw EngineError(20200, "Cannot set table lock. Try to repair database or to increase "
                                 "number of allowed connections");
}

bool DatabaseTableLockManager::enterFile(LocksFile& f, SessionId session, PageNo table, bool& taken)
{
    // A placed Exclusive lock already holds the file lock, so it is not taken again; `taken` tells
    // leaveFile whether to unlock it.
    const HeldLock* exclusive = find(session, table, TableLockType::Exclusive);
    taken = !(exclusive && exclusive->placed) && f.file.lockFile();
    return taken || (exclusive && exclusive->placed);
}

void DatabaseTableLockManager::leaveFile(LocksFile& f, bool taken)
{
    if (taken)
        f.file.unlockFile();
}

void DatabaseTableLockManager::sleepOutside(Guard& guard, std::chrono::milliseconds pause)
{
    // Other threads of this process can use the manager while this one waits.
    guard.unlock();
    std::this_thread::sleep_for(pause);
    guard.lock();
}

// --- the lock bytes ------------------------------------------------------------------------------

bool DatabaseTableLockManager::othersHold(LocksFile& f, SessionId session, TableLockType type)
{
    const std::int32_t n = f.sessions;
    const std::int32_t first = static_cast<std::int32_t>(type) * n;
    // Session 1 of 4 tests bytes first..first and first+2..first+3, skipping its own byte first+1.
    const std::int32_t own = std::clamp(session.value(), 0, n);
    // The session's own byte lies between the two ranges tested.
    return f.file.isRegionLocked(first, own) ||
           f.file.isRegionLocked(first + own + 1, n - own - 1);
}

bool DatabaseTableLockManager::compatibleWithOthers(LocksFile& f, SessionId session,
                                                    TableLockType type, bool relaxation)
{
    // Exclusive has no byte: its holder keeps the file lock, so nobody gets this far.
    for (int h = 0; h < static_cast<int>(TableLockType::Exclusive); ++h) {
        const auto held = static_cast<TableLockType>(h);
        if (lockTypesCompatible(held, type))
            continue;
        // With relaxation, a TransactionWrite ignores other sessions' Write locks.
        if (relaxation && type == TableLockType::TransactionWrite && held == TableLockType::Write)
            continue;
        if (othersHold(f, session, held))
            return false;
    }
    return true;
}

void DatabaseTableLockManager::placeCoveredLocks(LocksFile& f, SessionId session, PageNo table,
                                                 TableLockType type)
{
    for (HeldLock& h : listOf(session)) {
        // Record locks keep no id in the list, so they stay unplaced.
        if (h.table != table || h.placed || h.type == TableLockType::Record ||
            h.type == TableLockType::Exclusive || !lockTypeCovers(type, h.type))
            continue;
        // A byte that cannot be locked leaves the entry unplaced, with no error.
        if (session.value() < f.sessions && f.file.lockByte(byteOf(h.type, f.sessions, session)))
            h.placed = true;
    }
}

// --- table locks ---------------------------------------------------------------------------------

bool DatabaseTableLockManager::acquireTableLock(SessionId session, PageNo table, TableLockType type,
                                                bool relaxation, int tries,
                                                std::chrono::milliseconds backOff)
{
    if (exclusive_)
        return true;
    Guard guard(mutex_);
    return acquire(guard, session, table, type, relaxation, tries, backOff);
}

bool DatabaseTableLockManager::acquire(Guard& guard, SessionId session, PageNo table,
                                       TableLockType type, bool relaxation, int tries,
                                       std::chrono::milliseconds backOff)
{
    if (exclusive_)
        return true;
    // A Write lock the session already holds returns false with the count unchanged; other types
    // are counted up.
    if (HeldLock* held = find(session, table, type)) {
        if (type == TableLockType::Write)
            return false;
        ++held->count;
        return true;
    }
    // A different held lock covers this type, so it is listed without a byte.
    if (holdsCovering(session, table, type, false)) {
        listOf(session).push_back(HeldLock{type, table, 1, false, relaxation});
        return true;
    }
    LocksFile& f = locksFile(table);
    if (type != TableLockType::Exclusive)
        requireByte(f, session);
    // Retries wait from half the back-off up to just below twice that half: a back-off of 100 ms
    // gives pauses of 50..99 ms; the first attempt does not wait.
    const auto half = std::max<std::int64_t>(backOff.count() / 2, 1);
    for (int attempt = 0; attempt < tries; ++attempt) {
        if (attempt > 0)
            sleepOutside(guard, std::chrono::milliseconds(
                                    half + std::uniform_int_distribution<std::int64_t>(0, half - 1)(random_)));
        // A file lock that cannot be taken uses up the attempt.
        if (!f.file.lockFile())
            continue;
        const bool compatible = compatibleWithOthers(f, session, type, relaxation);
        if (compatible && type == TableLockType::Exclusive) {
            listOf(session).push_back(HeldLock{type, table, 1, true, relaxation});
            return true;   // the file lock stays locked while the table is held exclusively
        }
        // Being compatible but unable to lock its own byte is an error, not a retry.
        if (compatible && !f.file.lockByte(byteOf(type, f.sessions, session))) {
            f.file.unlockFile();
            throw EngineError(20203, "Cannot set table lock");
        }
        f.file.unlockFile();
        if (compatible) {
            listOf(session).push_back(HeldLock{type, table, 1, true, relaxation});
            return true;
        }
    }
    // After every attempt has failed, the cached locks file is closed unless another listed lock
    // still needs it.
    forgetIfUnused(table);
    return false;
}

bool DatabaseTableLockManager::releaseTableLock(SessionId session, PageNo table, TableLockType type,
                                                bool all, bool tolerant)
{
    if (exclusive_)
        return true;
    Guard guard(mutex_);
    return release(guard, session, table, type, all, tolerant);
}

bool DatabaseTableLockManager::release(Guard& guard, SessionId session, PageNo table,
                                       TableLockType type, bool all, bool tolerant)
{
    HeldLock* held = find(session, table, type);
    if (!held) {
        if (tolerant)
            return true;
        throw EngineError(20202, "Cannot remove table lock. Lock not found");
    }
    // all removes the entry whatever its count.
    if (--held->count > 0 && !all)
        return true;
    const HeldLock removed = *held;
    auto& list = listOf(session);
    // The entry leaves the list before the file is touched and is put back at the end if unlocking
    // fails.
    list.erase(list.begin() + (held - list.data()));
    if (!removed.placed) {
        forgetIfUnused(table);
        return true;
    }

    LocksFile& f = locksFile(table);
    const RetryPolicy& policy = pages_.lockRetry();
    for (int attempt = 0; attempt < policy.attempts; ++attempt) {
        if (attempt > 0)
            sleepOutside(guard, policy.pause);
        if (type == TableLockType::Exclusive) {
            // Locks that the Exclusive lock covered get their bytes before the file lock goes, so
            // that other sessions see them from then on.
            placeCoveredLocks(f, session, table, type);
            // If the file lock cannot be dropped, the attempt is repeated after a pause.
            if (!f.file.unlockFile())
                continue;
        } else {
            bool taken = false;
            if (!enterFile(f, session, table, taken))
                continue;
            placeCoveredLocks(f, session, table, type);
            const bool unlocked = f.file.unlockByte(byteOf(type, f.sessions, session));
            leaveFile(f, taken);
            if (!unlocked) {
                listOf(session).push_back(removed);
                throw EngineError(20204, "Cannot unlock table");
            }
        }
        forgetIfUnused(table);
        return true;
    }
    listOf(session).push_back(removed);
    return false;
}

// --- record locks --------------------------------------------------------------------------------

bool DatabaseTableLockManager::lockRecord(SessionId session, PageNo table, RecordLockId id,
                                          std::chrono::milliseconds pause, int tries)
{
    Guard guard(mutex_);
    // A session holds at most one record lock per table; a second request returns false.
    if (find(session, table, TableLockType::Record))
        return false;
    const HeldLock* transaction = find(session, table, TableLockType::TransactionWrite);
    // When no other session can reach the table's rows (exclusive database, Exclusive table lock,
    // or a TransactionWrite without relaxation), the record lock is only listed.
    if (exclusive_ || find(session, table, TableLockType::Exclusive) ||
        (transaction && !transaction->relaxation)) {
        listOf(session).push_back(HeldLock{TableLockType::Record, table, 1, false, false});
        return true;
    }
    LocksFile& f = locksFile(table);
    requireByte(f, session);
    const std::int32_t n = f.sessions;
    // Retries stop at attempt count or at pause × tries from now, whichever comes first, since the
    // checks themselves take time.
    const auto deadline = std::chrono::steady_clock::now() + pause * tries;
    for (int attempt = 0; attempt < tries; ++attempt) {
        if (attempt > 0) {
            if (std::chrono::steady_clock::now() >= deadline)
                break;
            sleepOutside(guard, pause);
        }
        if (!f.file.lockFile())
            continue;
        bool taken = false;
        // Only the stored ids of sessions whose record byte is locked are compared, so ids left
        // from released locks do not count.
        if (f.file.isRegionLocked(5 * n, n)) {
            for (std::int32_t other = 0; other < n && !taken; ++other) {
                if (other == session.value() || !f.file.isByteLocked(5 * n + other))
                    continue;
                std::array<std::byte, 6> stored{};
                f.file.directReadBuffer(stored, recordIdOf(n, other));
                taken = RecordLockId{readLe<std::int32_t>(stored, 0), readLe<std::uint16_t>(stored, 4)} == id;
            }
        }
        if (!taken) {
            // The session's own byte is locked before its id is written, while the file lock keeps
            // others from reading in between.
            if (!f.file.lockByte(5 * n + session.value())) {
                f.file.unlockFile();
                throw EngineError(20205, "Cannot lock record");
            }
            std::array<std::byte, 6> stored{};
            writeLe(stored, 0, id.pageNo);
            writeLe(stored, 4, id.slot);
            f.file.directWriteBuffer(stored, recordIdOf(n, session.value()));
        }
        f.file.unlockFile();
        if (!taken) {
            listOf(session).push_back(HeldLock{TableLockType::Record, table, 1, true, false});
            return true;
        }
    }
    forgetIfUnused(table);
    return false;
}

bool DatabaseTableLockManager::unlockRecord(SessionId session, PageNo table)
{
    Guard guard(mutex_);
    HeldLock* held = find(session, table, TableLockType::Record);
    if (!held)
        return false;
    const HeldLock removed = *held;
    auto& list = listOf(session);
    list.erase(list.begin() + (held - list.data()));
    if (!removed.placed) {
        forgetIfUnused(table);
        return true;
    }
    LocksFile& f = locksFile(table);
    const RetryPolicy& policy = pages_.lockRetry();
    for (int attempt = 0; attempt < policy.attempts; ++attempt) {
        if (attempt > 0)
            sleepOutside(guard, policy.pause);
        bool taken = false;
        if (!enterFile(f, session, table, taken))
            continue;
        // The record byte is unlocked; its stored id stays in the file but is ignored once the
        // byte is free.
        const bool unlocked = f.file.unlockByte(5 * f.sessions + session.value());
        leaveFile(f, taken);
        if (!unlocked) {
            listOf(session).push_back(removed);
            throw EngineError(20206, "Cannot unlock record");
        }
        forgetIfUnused(table);
        return true;
    }
    listOf(session).push_back(removed);
    return false;
}

// --- commits -------------------------------------------------------------------------------------

bool DatabaseTableLockManager::prepareCommit(SessionId session)
{
    Guard guard(mutex_);
    // A copy is iterated because acquire appends to the session's list, which may move its
    // elements.
    std::vector<HeldLock> transactions;
    for (const HeldLock& h : listOf(session)) {
        if (h.type == TableLockType::TransactionWrite)
            transactions.push_back(h);
    }
    for (const HeldLock& t : transactions) {
        // A held Commit lock or any lock covering Commit is enough for this table.
        if (holdsCovering(session, t.table, TableLockType::Commit, true))
            continue;
        if (acquire(guard, session, t.table, TableLockType::Commit, t.relaxation, commitRetry_.attempts,
                    commitRetry_.pause))
            continue;
        std::vector<PageNo> committing;
        for (const HeldLock& h : listOf(session)) {
            if (h.type == TableLockType::Commit)
                committing.push_back(h.table);
        }
        // One failure undoes every Commit lock of the session, including ones listed before this
        // call.
        for (const PageNo table : committing)
            release(guard, session, table, TableLockType::Commit, true, true);
        // A Commit entry still present after the tolerant releases means a byte could not be
        // unlocked, reported as 20234.
        for (const HeldLock& h : listOf(session)) {
            if (h.type == TableLockType::Commit)
                throw EngineError(20234, "Some table locks still exist");
        }
        return false;
    }
    return true;
}

bool DatabaseTableLockManager::finishCommit(SessionId session)
{
    Guard guard(mutex_);
    std::vector<PageNo> recordTables;
    for (const HeldLock& h : listOf(session)) {
        if (h.type == TableLockType::Record)
            recordTables.push_back(h.table);
    }
    for (const PageNo table : recordTables) {
        // Each table with a record lock needs a Write lock, taken with relaxation, before the
        // transaction's locks go; that Write lock stays held after this method.
        if (holdsCovering(session, table, TableLockType::Write, true))
            continue;
        // On failure nothing has been released yet, so the caller can try again.
        if (!acquire(guard, session, table, TableLockType::Write, true, commitRetry_.attempts,
                     commitRetry_.pause))
            return false;
    }
    std::vector<HeldLock> done;
    for (const HeldLock& h : listOf(session)) {
        if (h.type == TableLockType::TransactionWrite || h.type == TableLockType::Commit)
            done.push_back(h);
    }
    bool released = true;
    for (const HeldLock& h : done)
        released = release(guard, session, h.table, h.type, true, true) && released;
    return released;
}

} // namespace engine
