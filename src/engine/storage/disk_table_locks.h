#pragma once

#include <chrono>
#include <string_view>

#include "engine/file/disk_database_data.h"
#include "engine/file/page_no.h"
#include "engine/file/retry.h"
#include "engine/file/session_id.h"
#include "engine/file/table_lock_type.h"
#include "engine/storage/row_id.h"

namespace engine {

// How long table operations wait for their multi-user locks. A "random" pause is drawn from
// [pause ÷ 2, pause) before each new attempt; a "fixed" one is slept as it stands.
struct TableLockWaits {
    RetryPolicy open{50, std::chrono::milliseconds(100)};     // random: 50–99 ms
    RetryPolicy read{2250, std::chrono::milliseconds(40)};    // random: 20–39 ms
    RetryPolicy store{2250, std::chrono::milliseconds(40)};   // fixed: insert, post of an edit
    RetryPolicy edit{900, std::chrono::milliseconds(100)};    // random: 50–99 ms
    RetryPolicy remove{900, std::chrono::milliseconds(100)};  // fixed
    RetryPolicy record{15, std::chrono::milliseconds(100)};   // fixed; ends after tries × pause
};

class DiskTableLocks;

// One lock held for a scope: given back when the object goes (or at release()). Never throws
// from its destructor; a lock that cannot be given back stays with the lock manager, which
// then refuses to disconnect the session.
class TableLockHold {
public:
    TableLockHold() = default;
    // Takes over `type` (Record: the record lock), already taken through `locks`.
    TableLockHold(DiskTableLocks& locks, TableLockType type) : locks_(&locks), type_(type) {}
    TableLockHold(TableLockHold&& other) noexcept;
    TableLockHold& operator=(TableLockHold&& other) noexcept;
    TableLockHold(const TableLockHold&) = delete;
    TableLockHold& operator=(const TableLockHold&) = delete;
    ~TableLockHold();

    bool held() const { return locks_ != nullptr; }
    // Gives the lock back now; the hold is empty afterwards. Throws the lock manager's errors.
    void release();

private:
    DiskTableLocks* locks_ = nullptr;
    TableLockType type_ = TableLockType::Open;
};

// The table and record locks one table takes for the session of this process, as its
// operations need them in multi-user mode: the open lock of each cursor, a read lock around
// every read, a write lock (and the record lock) around every change. In single-user mode, and
// on a database opened exclusively, every request succeeds at once and nothing is locked.
//
// Requests are made without the database object's lock held by the caller, so that the waits
// between attempts let the rest of the process go on.
class DiskTableLocks {
public:
    // `locksFile`: the start page of the table's locks file (the table key).
    DiskTableLocks(DiskDatabaseData& db, PageNo locksFile, SessionId session,
                   const TableLockWaits& waits);

    // True when the database is shared with other processes through locks (the mode the
    // database was open in when this object was made; it does not change while open).
    bool multiUser() const { return multiUser_; }
    const TableLockWaits& waits() const { return waits_; }

    // The lock of a cursor that opens the table: Exclusive or Open. Throws 54002 "Cannot
    // access table '%s' in exclusive mode. Table is open by another user" / 20209 "Cannot open
    // table '%s'. Table is locked" (%s: `table`) when other sessions keep it out.
    TableLockHold lockOpen(bool exclusive, std::string_view table);

    // A read lock; an empty hold when other sessions kept it out through the read waits.
    TableLockHold lockRead();
    // The write lock of storing or deleting a record: TransactionWrite inside a transaction,
    // else Commit, tried with `wait`'s fixed pauses. Empty when it was not had.
    TableLockHold lockStore(bool inTransaction, const RetryPolicy& wait);
    // The write lock of editing a record: TransactionWrite inside a transaction, else Write,
    // with the edit waits. Empty when it was not had (also when the session edits another
    // record of the table already).
    TableLockHold lockEdit(bool inTransaction);
    // The record lock of `row`; empty when another session holds that record through the
    // record waits, or this session holds a record lock on the table already.
    TableLockHold lockRecord(RowId row);

private:
    friend class TableLockHold;
    void release(TableLockType type);

    DiskDatabaseData& db_;
    bool multiUser_;
    PageNo table_;
    SessionId session_;
    TableLockWaits waits_;
};

} // namespace engine
