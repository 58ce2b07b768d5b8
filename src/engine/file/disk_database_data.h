#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/file/active_sessions_file.h"
#include "engine/file/cached_buffer_cipher.h"
#include "engine/file/database_table_lock_manager.h"
#include "engine/file/disk_page_manager.h"
#include "engine/file/retry.h"
#include "engine/file/session_id.h"
#include "engine/file/system_directory.h"
#include "engine/file/table_list_file.h"
#include "engine/file/table_lock_type.h"

namespace engine {

// Where a database file is and how a new one is laid out.
struct DatabaseSettings {
    std::string fileName;
    // Empty text: not encrypted. Otherwise every page but the allocation maps and the
    // direct-access files is enciphered; create uses password.cryptoAlgorithm (0..7), open
    // replaces it by the file's.
    Password password;
    std::int16_t pageSize = 4096;        // on open replaced by the file's
    std::uint16_t pagesPerExtent = 8;    // on open replaced by the file's
    std::int32_t maxConnections = 500;   // session slots of a new file; on open the file's
};

// One session as the database object sees it. The caller owns it and keeps it alive from
// connectSession to disconnectSession.
struct SessionConnection {
    bool multiUser = false;   // asked for; the connection that opens the file replaces it by
                              // the mode the file was opened in
    bool exclusive = false;   // asked for; used by the connection that opens the file
    SessionId id{-1};         // set by connectSession: the slot in multi-user mode, else 0
    bool needsRepair = false; // set by the connection that opened the file: the last commit
                              // was interrupted, or the format is older than 2.99
    bool readOnly = false;    // set by connectSession
};

// An open table of this database, told when a session rolls back so that it drops what it
// keeps of that session's uncommitted changes.
class RollbackListener {
public:
    virtual ~RollbackListener() = default;
    virtual void rollback(SessionId session) = 0;
};

// The database object of the disk engine: one per database file and process, shared by all
// sessions that use the file. It creates database files, opens the file at the first session's
// connection and closes it after the last one, admits sessions through the active sessions
// file, keeps the catalogue of tables (the table list), and in multi-user mode coordinates table
// and record locks with other sessions and processes.
//
// A database file holds, besides the allocation maps (pages 0 and 1): the system directory at
// page 2, listing the active sessions file (file id 2, page 3 in a new file) and the table list
// (file id 1, page 4). A new file with 4096-byte pages is 380 + 6 × 4096 = 24956 bytes.
//
// Modes: single-user (the default) admits the sessions of one process, which all get session id
// 0 and hold every session slot together, and takes no table or record locks; another process
// then only gets the file read-only. Multi-user admits up to MaxConnections sessions of any
// processes, each in its own slot, with locks. An exclusive open admits this process alone.
//
// Every operation runs under the object's re-entrant lock (mutex()), which table storage also
// holds around its work on this database; the page manager below takes no lock of its own.
//
// What table storage does with it (all changes of system files and table structures go through
// SystemSessionId and become durable with commit(SystemSessionId)):
//
//     TablesLock catalogue(db);                         // held until after the commit
//     const std::int32_t id = db.getNextObjectID();
//     PageNo locks = db.createTableLocksFile();         // direct, type 7
//     InternalDBTransactedAccessFile meta(db.pageManager(), PageType::TableMetaData);
//     meta.createInternalFile(kSystemSessionId);  ...  meta.writeFile(kSystemSessionId, bytes, 1, 1);
//     InternalDBTransactedAccessFile mostUpdated(db.pageManager(), PageType::TableMostUpdated); ...
//     db.addTable(id, name, locks, mostUpdated.startPage(), meta.startPage());
//     db.commit(kSystemSessionId, false);               // on failure: db.rollback(kSystemSessionId)
//
// Opening a table looks its entry up with getTableInfo (under the catalogue lock) and opens its
// files at the start pages found; deleting one deletes its three files (deleteInternalFile on
// each, for SystemSessionId), then its entry (deleteTable), and commits SystemSessionId.
//
// Tables are locked through acquireTableLock & co. with the start page of their locks file as
// the table key; in single-user mode these report success without doing anything.
class DiskDatabaseData {
public:
    explicit DiskDatabaseData(DatabaseSettings settings);
    // Closes the file if still open, dropping uncommitted changes; never throws.
    ~DiskDatabaseData();
    DiskDatabaseData(const DiskDatabaseData&) = delete;
    DiskDatabaseData& operator=(const DiskDatabaseData&) = delete;

    const DatabaseSettings& settings() const { return settings_; }
    // Waits for byte locks held elsewhere (sessions file, catalogue, database and record-lock
    // file locks): 4500 × 20 ms unless set otherwise. Takes effect at the next open.
    void setLockRetry(const RetryPolicy& policy) { lockRetry_ = policy; }
    // Tries and back-off of the table locks a multi-user commit takes (900 × 100 ms unless set
    // otherwise). Takes effect at the next open.
    void setCommitLockRetry(const RetryPolicy& policy) { commitLockRetry_ = policy; }

    // --- the file ----------------------------------------------------------------------------

    // Creates a new database file with the settings (replacing any file of that name) and
    // leaves it closed: directory, sessions file with MaxConnections slots, empty table list.
    // Throws 10461 "Error - database file %s is in use." while this object has the file open,
    // std::invalid_argument for MaxConnections below 1, and the page manager's errors (20237
    // "Invalid database format" for pages too small to hold an internal file's 10-byte header,
    // i.e. not above 50 bytes). A failed creation leaves no file behind.
    void createDatabase();

    // Connects `session`; the first connection opens the file (read-only when the file cannot
    // be written or another process uses it single-user) and loads directory, sessions file and
    // table list. Returns the session id, also stored in session.id. Throws 20235 "Cannot open
    // database in multi-user and signle-user mode at the same time" when the session's mode
    // differs from the open database's; 20094 "Cannot connect session. Maximum connections
    // quantity exceeded or database is open in single-user mode" when no slot is free
    // (multi-user); 20093 "Cannot unlock sessions file"; and the open's errors (30445 "Cannot
    // open database - incorrect password", 10470, 20153 for a system file page of another
    // type ...). A connection that fails leaves the object as it was (closed, if it was).
    SessionId connectSession(SessionConnection& session);
    // Disconnects `session` and gives its slot back; the last disconnection closes the file,
    // dropping uncommitted changes. Throws 20201 "Some table locks still exist" (the session
    // stays connected), 20095 "Cannot disconnect session", 20096 / 20241 "Cannot unlock
    // sessions file".
    void disconnectSession(SessionConnection& session);

    bool isOpen() const { return pages_ != nullptr; }
    bool isReadOnly() const;
    bool isMultiUser() const;
    bool isExclusive() const;
    // Session slots of the open file (the settings' value while closed).
    std::int32_t maxConnections() const;
    std::size_t sessionCount() const;

    // The page cache and file of the open database. Throws 10459 "Error - database file is not
    // opened." while closed.
    DiskPageManager& pageManager();
    // The object's re-entrant lock.
    std::recursive_mutex& mutex() { return mutex_; }

    // --- sessions' changes ---------------------------------------------------------------------

    // Writes the session's changed pages (and forces them to disk with `flush`). Multi-user: a
    // Commit lock is first taken on every table the session changed in a transaction — 20233
    // "Cannot commit changes. Locks of modified tables failed" when that fails, nothing written
    // — and afterwards its transaction locks are given back. Committing SystemSessionId also
    // releases the catalogue lock a catalogue change took by itself.
    void commit(SessionId session, bool flush);
    // Drops the session's uncommitted pages, gives its page numbers back and tells every open
    // table; multi-user: its transaction locks are given back first.
    void rollback(SessionId session);

    // The next object id of the file (see DiskPageManager::getNextObjectID).
    std::int32_t getNextObjectID();
    // Cuts unused pages off the end of the file. Throws 20230 "Database is locked".
    void truncateDatabase();
    // Forces written data to disk (30379).
    void flush();

    // Open tables register here to hear of rollbacks.
    void addOpenTable(RollbackListener& table);
    void removeOpenTable(RollbackListener& table);

    // --- catalogue ---------------------------------------------------------------------------
    //
    // Changes reload the table list from the file under the catalogue lock before changing it,
    // so that another process's committed change is kept, and save the whole list for
    // SystemSessionId. The catalogue lock must be held from before a change until
    // SystemSessionId is committed; a change made without it takes it and keeps it until then.

    // Takes the catalogue lock (nests inside this object). Throws 20210 "Database tables are
    // locked" when another process holds it through the lock retries.
    void lockTables();
    // Gives one level back; the byte is unlocked with the last. Throws 20211 "Cannot unlock
    // database tables".
    void unlockTables();
    // Holds the catalogue lock for a scope.
    class TablesLock {
    public:
        explicit TablesLock(DiskDatabaseData& db) : db_(db) { db_.lockTables(); }
        ~TablesLock();
        TablesLock(const TablesLock&) = delete;
        TablesLock& operator=(const TablesLock&) = delete;

    private:
        DiskDatabaseData& db_;
    };

    // Adds a table. Throws 30395 "Cannot create table. Table '%s' already exists" (names compare
    // without regard to case).
    void addTable(std::int32_t tableId, const std::string& name, PageNo locksFile,
                  PageNo mostUpdatedFile, PageNo metadataFile);
    // The catalogue entry of `name`. Throws 20129 "Pointer is nil" while closed, 30396 "Table
    // '%s' not exists.".
    TableListRecord getTableInfo(const std::string& name);
    // Removes the entry of `name`; later entries move up. Throws 20130 "Pointer is nil",
    // 30405 "Table '%s' not exists.".
    void deleteTable(const std::string& name);
    // Throws 20131 "Pointer is nil", 30397 "Table '%s' not exists.", 30395 when `newName`
    // is another table's.
    void renameTable(const std::string& oldName, const std::string& newName);
    // Names of all tables in catalogue order, freshly read from the file.
    std::vector<std::string> getTableNames();

    // A new table's locks file sized for MaxConnections sessions, for SystemSessionId.
    // Returns its start page (the table key).
    PageNo createTableLocksFile();

    // --- table and record locks (multi-user; single-user: success, nothing done) ------------
    //
    // See DatabaseTableLockManager. Table storage uses tries / back-off: open 50 / 100 ms,
    // read 2250 / 40 ms, write and commit 900 / 100 ms; records 15 tries 100 ms apart.

    bool acquireTableLock(SessionId session, PageNo table, TableLockType type, bool relaxation,
                          int tries, std::chrono::milliseconds backOff);
    bool releaseTableLock(SessionId session, PageNo table, TableLockType type, bool all,
                          bool tolerant = false);
    bool lockRecord(SessionId session, PageNo table, RecordLockId id,
                    std::chrono::milliseconds pause, int tries);
    bool unlockRecord(SessionId session, PageNo table);
    // The locks a session holds (none in single-user mode).
    std::vector<DatabaseTableLockManager::HeldLock> heldTableLocks(SessionId session);

private:
    using Guard = std::lock_guard<std::recursive_mutex>;

    void openDatabase(bool multiUser, bool exclusive, bool readOnly, bool& needsRepair);
    void closeDatabase() noexcept;
    bool usesLocks(SessionId session) const;
    // The lock manager when `session` takes locks (multi-user), else nullptr.
    DatabaseTableLockManager* lockManagerFor(SessionId session);
    // Reloads the table list and applies `change` to it, then saves it; throws
    // EngineError(nilCode, "Pointer is nil") while closed.
    template <class Change>
    void changeCatalogue(std::int32_t nilCode, Change change);
    // Takes the catalogue lock for a change when the caller holds none (true then); it is kept
    // until SystemSessionId commits or rolls back.
    bool lockTablesForChange();
    void releaseChangeLock();

    DatabaseSettings settings_;
    RetryPolicy lockRetry_;
    RetryPolicy commitLockRetry_ = DatabaseTableLockManager::kCommitLockRetry;
    CachedBufferCipher cipher_;
    mutable std::recursive_mutex mutex_;

    std::unique_ptr<DiskPageManager> pages_;
    std::unique_ptr<SystemDirectory> directory_;
    std::unique_ptr<ActiveSessionsFile> sessionsFile_;
    std::unique_ptr<TableListFile> tableList_;
    std::unique_ptr<DatabaseTableLockManager> lockManager_;
    std::int32_t maxConnections_ = 0;

    std::vector<SessionConnection*> sessions_;
    std::vector<RollbackListener*> tables_;
    bool holdsAllSlots_ = false;
    int tablesLockCount_ = 0;
    bool changeHoldsTablesLock_ = false;
};

} // namespace engine
