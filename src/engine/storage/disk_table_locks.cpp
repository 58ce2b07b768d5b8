/*
 * Turns each lock request of one table into a call on the database object's lock manager and wraps
 * what was granted in a TableLockHold. The hold gives the lock back through the private
 * DiskTableLocks::release when it is destroyed, moved over or released. In single-user mode every
 * request returns a hold at once without calling the lock manager, and release does nothing. Open
 * failures throw, while read, store, edit and record failures return an empty hold for the caller
 * to test with held(). Each hold keeps a pointer to its DiskTableLocks, so that object must
 * outlive every hold it gave out.
 */
#include "engine/storage/disk_table_locks.h"

#include <utility>

#include "engine/core/engine_error.h"
#include "engine/storage/storage_error_codes.h"

namespace engine {

// The source is left empty, so exactly one of the two objects gives the lock back.
TableLockHold::TableLockHold(TableLockHold&& other) noexcept
    : locks_(std::exchange(other.locks_, nullptr)), type_(other.type_)
{
}

TableLockHold& TableLockHold::operator=(TableLockHold&& other) noexcept
{
    // Without this check a self-move would release the lock and then take over its own pointer,
    // which release() has already cleared.
    if (this != &other) {
        try {
            // The lock this hold had is given back before the other's is taken over. Errors are
            // swallowed so that the noexcept operator cannot throw.
            release();
        } catch (const EngineError&) {
            // Kept by the lock manager, which reports it when the session disconnects.
        }
        locks_ = std::exchange(other.locks_, nullptr);
        type_ = other.type_;
    }
    return *this;
}

TableLockHold::~TableLockHold()
{
    try {
        release();
    } catch (const EngineError&) {
        // Kept by the lock manager, which reports it when the session disconnects.
    }
}

void TableLockHold::release()
{
    // The pointer is cleared before the call, so the hold is empty even when the lock manager
    // throws, and a later release() or the destructor does nothing.
    if (DiskTableLocks* locks = std::exchange(locks_, nullptr))
        locks->release(type_);
}

// The mode is read once here. Every later request and release follows this value.
DiskTableLocks::DiskTableLocks(DiskDatabaseData& db, PageNo locksFile, SessionId session,
                               const TableLockWaits& waits)
    : db_(db), multiUser_(db.isMultiUser()), table_(locksFile), session_(session), waits_(waits)
{
}

TableLockHold DiskTableLocks::lockOpen(bool exclusive, std::string_view table)
{
    const TableLockType type = exclusive ? TableLockType::Exclusive : TableLockType::Open;
    // The open waits' attempts and pause are passed to the lock manager, which does the retrying
    // itself.
    if (!multiUser_ || db_.acquireTableLock(session_, table_, type, true, waits_.open.attempts, waits_.open.pause))
        return TableLockHold(*this, type);
    // Which error is thrown follows only the requested mode, not what the other session holds.
    if (exclusive)
        throw EngineError(errc::TableExclusiveByUser,
                          "Cannot access table '%s' in exclusive mode. Table is open by another user", table);
    throw EngineError(errc::TableLocked, "Cannot open table '%s'. Table is locked", table);
}

TableLockHold DiskTableLocks::lockRead()
{
    const RetryPolicy& wait = waits_.read;
    if (!multiUser_ || db_.acquireTableLock(session_, table_, TableLockType::Read, true, wait.attempts, wait.pause))
        return TableLockHold(*this, TableLockType::Read);
    // An empty hold. Its destructor gives nothing back.
    return {};
}

TableLockHold DiskTableLocks::lockStore(bool inTransaction, const RetryPolicy& wait)
{
    const TableLockType type = inTransaction ? TableLockType::TransactionWrite : TableLockType::Commit;
    // One attempt at a time, so that the fixed pause is slept here, where the caller holds no
    // lock of the database object.
    const bool locked = !multiUser_ || retry(wait, [&] {
        return db_.acquireTableLock(session_, table_, type, true, 1, wait.pause);
    });
    // The retry loop's result decides between a real hold and an empty one. Nothing is held when
    // every attempt failed.
    return locked ? TableLockHold(*this, type) : TableLockHold();
}

TableLockHold DiskTableLocks::lockEdit(bool inTransaction)
{
    const TableLockType type = inTransaction ? TableLockType::TransactionWrite : TableLockType::Write;
    if (!multiUser_ || db_.acquireTableLock(session_, table_, type, true, waits_.edit.attempts, waits_.edit.pause))
        return TableLockHold(*this, type);
    return {};
}

TableLockHold DiskTableLocks::lockRecord(RowId row)
{
    const RecordLockId id{row.pageNo, row.slot};
    // The record waits go in the order pause, then attempts, which is the reverse of
    // acquireTableLock's arguments.
    if (!multiUser_ || db_.lockRecord(session_, table_, id, waits_.record.pause, waits_.record.attempts))
        return TableLockHold(*this, TableLockType::Record);
    return {};
}

void DiskTableLocks::release(TableLockType type)
{
    if (!multiUser_)
        return;
    if (type == TableLockType::Record) {
        // The record lock is released by table alone, without the row. This matches a session
        // holding at most one record lock per table.
        db_.unlockRecord(session_, table_);
        return;
    }
    // A commit gives the session's Commit and TransactionWrite locks back by itself.
    const bool tolerant = type == TableLockType::Commit || type == TableLockType::TransactionWrite;
    db_.releaseTableLock(session_, table_, type, false, tolerant);
}

} // namespace engine
