#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>

#include "engine/access/table_internal_files.h"
#include "engine/access/table_storage.h"
#include "engine/file/disk_database_data.h"
#include "engine/file/table_list_record.h"
#include "engine/storage/disk_table_data.h"
#include "engine/storage/disk_table_locks.h"
#include "engine/storage/table_pages_period.h"

namespace engine {

// One open table of a disk database, shared by the cursors of this process (one session):
// turns the cursors' calls into the table's operations and brackets them as the database's
// mode asks.
//
// Multi-user: every cursor holds the table's open lock (Exclusive or Open) while it is open;
// each read (getRecord, recordCount, recNo, setRecNo, keySearch, locate) holds a read lock and
// each store or delete a write lock, and reloads the table's header first (record count,
// update count, autoinc counters), so that other processes' committed changes are seen; an
// edit holds a write lock and the record's lock from beginEdit to endEdit. Locks are requested
// without the database object's lock held, so the pauses between attempts let the process go
// on. Single-user: no lock is taken and the header is read only when the table object is made.
//
// A read whose lock cannot be had throws 54005 "Table is locked", except getRecord, which
// answers NotFound; record changes answer TableLocked (−13) or RecordLocked (−12).
//
// `transaction` tells whether the session's transaction is active; a rollback of the session
// ends it and takes the table's counters back to the committed ones.
class DiskTable : public TableStorage, private RollbackListener {
public:
    // `nextStamp` hands out page-cache stamps that no other table of the database object uses.
    DiskTable(DiskDatabaseData& db, const TableListRecord& rec, SessionId session, bool& transaction,
              const TableLockWaits& waits, std::function<std::int32_t()> nextStamp);
    ~DiskTable() override;

    const TableMetadata& metadata() const override { return data_->metadata(); }

    // Throws 54001 "Cannot access table '%s' in exclusive mode. Table is open by another
    // cursors" when this process has it open and one side asks for exclusive use, and the
    // open-lock failures of DiskTableLocks::lockOpen.
    void open(CursorState& c) override;
    // Ends an edit still running, gives the cursor's open lock back.
    void close(CursorState& c) override;

    GetResult getRecord(CursorState& c, GetMode mode) override;
    std::int64_t recordCount(const CursorState& c) override;
    std::int64_t recNo(const CursorState& c) override;
    void setRecNo(CursorState& c, std::int64_t n) override;
    bool keySearch(CursorState& c, const RecordValues& key, int keyFields, SearchCondition condition) override;
    bool locate(CursorState& c, std::span<const int> fields, const RecordValues& values) override;

    int beginEdit(CursorState& c) override;
    int insert(CursorState& c) override;
    int update(CursorState& c, const RecordValues& original) override;
    int remove(CursorState& c) override;
    void endEdit(CursorState& c) override;

    // --- for the database's changes of whole tables -----------------------------------------

    DiskTableData& data() { return *data_; }
    bool hasCursors() const { return !cursors_.empty(); }
    // Deletes the table's metadata and MostUpdated files in the system session.
    void deleteFiles() { files_.deleteAll(); }
    // Holds the table against every other session (multi-user; single-user: nothing to hold)
    // and reloads its header. Throws 54002 "Cannot access table '%s' in exclusive mode. Table
    // is open by another user". Call without the database object's lock held.
    TableLockHold lockExclusive();

private:
    struct EditLocks {
        TableLockHold write;
        TableLockHold record;   // given back first
    };
    class Operation;

    // A read lock; throws 54005 "Table is locked" when it cannot be had.
    TableLockHold readLock();
    // Multi-user: reloads the header and opens the page-cache period of an operation.
    std::unique_ptr<TablePagesPeriod> beginPeriod(bool change);
    void reloadHeader();
    // The storage cursor of `c`, positioned where `c` is (re-read when they differ).
    TableCursor& sync(CursorState& c, bool keepFlags);
    void rollback(SessionId session) override;
    // Makes tc's record c's current one. With `blobsAsStored`, c.record already holds the
    // BLOB values tc's record stored (an empty value is stored as NULL).
    void copyOut(TableCursor& tc, CursorState& c, bool blobsAsStored = false);
    RecordValues valuesOf(TableCursor& tc);
    // The values of tc's record into `out`, whose strings are reused; with `blobsAsStored`,
    // the BLOB values `out` holds are kept (see copyOut).
    void readValues(TableCursor& tc, RecordValues& out, bool blobsAsStored = false);
    void putValue(TableCursor& tc, int field, const FieldValue& value);
    void forget(CursorState& c);

    DiskDatabaseData& db_;
    TableInternalFiles files_;
    SessionId session_;
    bool& transaction_;
    DiskTableLocks locks_;
    std::unique_ptr<DiskTableData> data_;
    std::function<std::int32_t()> nextStamp_;
    std::optional<std::int32_t> stampedCount_;   // the update count the stamp was drawn for
    std::int32_t stamp_ = 0;
    std::map<std::int64_t, TableCursor> cursors_;
    std::map<std::int64_t, TableLockHold> openLocks_;
    std::map<std::int64_t, EditLocks> editLocks_;
    std::int64_t nextHandle_ = 1;
    bool exclusive_ = false;
};

} // namespace engine
