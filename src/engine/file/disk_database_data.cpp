/*
 * Implements the per-file database object. createDatabase builds a new file through a page manager
 * of its own and closes it again. The first connectSession opens the file, building the page
 * manager, directory, sessions file, table list and lock manager as locals, and publishes them
 * only when every step succeeds; the last disconnectSession closes it. Public operations take the
 * recursive mutex_, so nested calls from table storage and the lock manager can re-enter.
 * Catalogue changes reload, change and save the table list under a catalogue lock that can stay
 * held until SystemSessionId commits or rolls back.
 */
#include "engine/file/disk_database_data.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "engine/core/engine_error.h"
#include "engine/file/internal_db_direct_access_file.h"

namespace engine {

DiskDatabaseData::DiskDatabaseData(DatabaseSettings settings) : settings_(std::move(settings)) {}

DiskDatabaseData::~DiskDatabaseData()
{
    // closeDatabase is noexcept, so destruction never throws; pages not yet committed go with the
    // page manager.
    closeDatabase();
}

// --- the file ------------------------------------------------------------------------------------

void DiskDatabaseData::createDatabase()
{
    const Guard guard(mutex_);
    if (isOpen())
        throw EngineError(10461, "Error - database file %s is in use.", settings_.fileName);
    if (settings_.maxConnections < 1)
        throw std::invalid_argument("MaxConnections must be at least 1");

    // A local page manager, not pages_: the file is closed before returning, so the object stays
    // closed and isOpen() stays false.
    DiskPageManager pages(&cipher_);
    pages.setLockRetry(lockRetry_);
    pages.createDatabaseFile(settings_.fileName, settings_.password, settings_.pagesPerExtent,
                             settings_.pageSize);
    try {
        SystemDirectory directory(pages);
        directory.createDirectory();
        ActiveSessionsFile sessions(pages);
        directory.addEntry(SystemDirectory::kActiveSessionsFileId,
                           sessions.create(settings_.maxConnections));
        TableListFile tableList(pages);
        directory.addEntry(SystemDirectory::kTableListFileId, tableList.createFile());
        directory.saveDirectory();
        // Makes the directory, sessions file and table list written for the system session durable
        // before the file is closed.
        pages.commitSession(kSystemSessionId);
        pages.closeDatabaseFile();
    } catch (...) {
        // On any failure inside the block the half-built file is closed and deleted before the
        // error goes on.
        pages.closeDatabaseFile();
        std::remove(settings_.fileName.c_str());
        throw;
    }
}

// Callers hold mutex_. Members are assigned only after every load has succeeded, so a throw leaves
// pages_ null and the object closed.
void DiskDatabaseData::openDatabase(bool multiUser, bool exclusive, bool readOnly, bool& needsRepair)
{
    auto pages = std::make_unique<DiskPageManager>(&cipher_);
    pages->setLockRetry(lockRetry_);
    try {
        const OpenResult opened = pages->openDatabaseFile(
            settings_.fileName, settings_.password, OpenMode{multiUser, exclusive, readOnly});
        auto directory = std::make_unique<SystemDirectory>(*pages);
        directory->loadDirectory();
        auto sessionsFile = std::make_unique<ActiveSessionsFile>(*pages);
        sessionsFile->open(directory->findEntry(SystemDirectory::kActiveSessionsFileId));
        // The slot count stored in the file, not the settings, sizes the lock manager and later
        // locks files.
        const std::int32_t slots = sessionsFile->slotCount();
        auto tableList = std::make_unique<TableListFile>(*pages);
        tableList->open(directory->findEntry(SystemDirectory::kTableListFileId));
        auto lockManager = std::make_unique<DatabaseTableLockManager>(
            *pages, slots, opened.mode.exclusive, mutex_, commitLockRetry_);

        settings_.password.cryptoAlgorithm = pages->cryptoAlgorithm();
        settings_.pageSize = pages->header().pageSize;
        settings_.pagesPerExtent = pages->header().pagesPerExtent;
        maxConnections_ = slots;
        needsRepair = opened.needsRepair;
        directory_ = std::move(directory);
        sessionsFile_ = std::move(sessionsFile);
        tableList_ = std::move(tableList);
        lockManager_ = std::move(lockManager);
        // pages_ is set last because isOpen() tests it: the object counts as open only once
        // everything else is in place.
        pages_ = std::move(pages);
    } catch (...) {
        pages->closeDatabaseFile();
        throw;
    }
}

void DiskDatabaseData::closeDatabase() noexcept
{
    // The objects built on *pages_ are torn down before the page manager itself.
    lockManager_.reset();
    tableList_.reset();
    sessionsFile_.reset();
    directory_.reset();
    if (pages_) {
        try {
            pages_->closeDatabaseFile();
        } catch (const EngineError&) {
            // A failing close of the handle: its locks are gone with it all the same.
        }
    }
    pages_.reset();
    // Clears per-open state so the next open starts with no slots held and no catalogue lock
    // levels.
    holdsAllSlots_ = false;
    tablesLockCount_ = 0;
    changeHoldsTablesLock_ = false;
}

SessionId DiskDatabaseData::connectSession(SessionConnection& session)
{
    const Guard guard(mutex_);
    // A connection already listed gets its existing id back; nothing is opened or counted twice.
    if (std::find(sessions_.begin(), sessions_.end(), &session) != sessions_.end())
        return session.id;
    if (!isOpen()) {
        bool needsRepair = false;
        openDatabase(session.multiUser, session.exclusive, false, needsRepair);
        session.needsRepair = needsRepair;
        // The session's requested mode is replaced by the mode the file was opened in, so the
        // check below always passes for the opening connection.
        session.multiUser = pages_->isMultiUser();
    }
    try {
        if (session.multiUser != pages_->isMultiUser())
            throw EngineError(20235, "Cannot open database in multi-user and signle-user mode at "
                                     "the same time");
        SessionId id{0};
        if (session.multiUser) {
            id = sessionsFile_->takeSessionSlot();
        } else if (!holdsAllSlots_) {
            holdsAllSlots_ = sessionsFile_->tryLockAllSlots();
            // Holding every slot, this process is the only one that can resize the file.
            if (holdsAllSlots_)
                pages_->setSoleWriter(true);
            if (!holdsAllSlots_ && !pages_->isReadOnly()) {
                // Sessions of another process use the file: from now on it is only read.
                bool needsRepair = false;
                // Reopens the file read-only and single-user. closeDatabase also resets
                // holdsAllSlots_ and the catalogue lock count.
                closeDatabase();
                openDatabase(false, session.exclusive, true, needsRepair);
            }
        }
        session.id = id;
        session.readOnly = pages_->isReadOnly();
        sessions_.push_back(&session);
        return id;
    } catch (...) {
        // With no session admitted yet, the file was opened for this connection alone, so it is
        // closed again.
        if (sessions_.empty())
            closeDatabase();
        throw;
    }
}

void DiskDatabaseData::disconnectSession(SessionConnection& session)
{
    const Guard guard(mutex_);
    const auto listed = std::find(sessions_.begin(), sessions_.end(), &session);
    if (listed == sessions_.end())
        return;
    if (pages_->isMultiUser()) {
        // Throws 20201 before the slot is released or the session is unlisted, so the session
        // stays connected.
        lockManager_->requireNoLocks(session.id);
        sessionsFile_->releaseSessionSlot(session.id);
    } else if (holdsAllSlots_ && sessions_.size() == 1) {
        sessionsFile_->releaseAllSlots();
        holdsAllSlots_ = false;
    }
    sessions_.erase(listed);
    if (sessions_.empty())
        closeDatabase();
}

bool DiskDatabaseData::isReadOnly() const
{
    const Guard guard(mutex_);
    return pages_ && pages_->isReadOnly();
}

bool DiskDatabaseData::isMultiUser() const
{
    const Guard guard(mutex_);
    return pages_ && pages_->isMultiUser();
}

bool DiskDatabaseData::isExclusive() const
{
    const Guard guard(mutex_);
    return pages_ && pages_->isExclusive();
}

std::int32_t DiskDatabaseData::maxConnections() const
{
    const Guard guard(mutex_);
    return pages_ ? maxConnections_ : settings_.maxConnections;
}

std::size_t DiskDatabaseData::sessionCount() const
{
    const Guard guard(mutex_);
    return sessions_.size();
}

DiskPageManager& DiskDatabaseData::pageManager()
{
    // Takes no lock; every caller holds mutex_.
    if (!pages_)
        throw EngineError(10459, "Error - database file is not opened.");
    return *pages_;
}

// --- sessions' changes ---------------------------------------------------------------------------

bool DiskDatabaseData::usesLocks(SessionId session) const
{
    // Only multi-user mode with a non-negative session id takes table and record locks.
    return pages_ && pages_->isMultiUser() && session.value() >= 0;
}

void DiskDatabaseData::commit(SessionId session, bool flush)
{
    const Guard guard(mutex_);
    DiskPageManager& pages = pageManager();
    const bool locks = usesLocks(session);
    // Commit locks are taken before anything is written, so a failure throws with the session's
    // pages still uncommitted.
    if (locks && !lockManager_->prepareCommit(session))
        throw EngineError(20233, "Cannot commit changes. Locks of modified tables failed");
    pages.commitSession(session);
    if (flush)
        pages.file().flushFileBuffers();
    // The result of finishCommit is not checked. The commit has already happened.
    if (locks)
        lockManager_->finishCommit(session);
    // Only the system session's commit ends a catalogue lock that a change took by itself.
    if (session == kSystemSessionId)
        releaseChangeLock();
}

void DiskDatabaseData::rollback(SessionId session)
{
    const Guard guard(mutex_);
    DiskPageManager& pages = pageManager();
    // Transaction locks are given back before the pages are dropped and the tables told.
    if (usesLocks(session))
        lockManager_->finishCommit(session);
    pages.rollbackSession(session);
    // Iterates over a copy, so a listener may call removeOpenTable during its rollback.
    for (RollbackListener* table : std::vector<RollbackListener*>(tables_))
        table->rollback(session);
    if (session == kSystemSessionId)
        releaseChangeLock();
}

std::int32_t DiskDatabaseData::getNextObjectID()
{
    const Guard guard(mutex_);
    return pageManager().getNextObjectID();
}

void DiskDatabaseData::truncateDatabase()
{
    const Guard guard(mutex_);
    DiskPageManager& pages = pageManager();
    // Holds the database lock for the scope, failing with 20230. The header is re-read under it
    // before the tail is cut.
    const DiskPageManager::DatabaseLockHold hold(pages, 20230);
    pages.readHeader();
    pages.truncateTailPages();
}

void DiskDatabaseData::flush()
{
    const Guard guard(mutex_);
    pageManager().file().flushFileBuffers();
}

void DiskDatabaseData::addOpenTable(RollbackListener& table)
{
    const Guard guard(mutex_);
    tables_.push_back(&table);
}

void DiskDatabaseData::removeOpenTable(RollbackListener& table)
{
    const Guard guard(mutex_);
    tables_.erase(std::remove(tables_.begin(), tables_.end(), &table), tables_.end());
}

// --- catalogue -----------------------------------------------------------------------------------

void DiskDatabaseData::lockTables()
{
    const Guard guard(mutex_);
    DiskPageManager& pages = pageManager();
    // The byte lock is taken only at the outermost level, retried per the page manager's
    // lockRetry(). Example: two lockTables calls leave the count at 2; the first unlockTables
    // lowers it to 1 and the second unlocks the byte.
    if (tablesLockCount_ == 0 && !retry(pages.lockRetry(), [&] { return pages.lockTables(); }))
        throw EngineError(20210, "Database tables are locked");
    ++tablesLockCount_;
}

void DiskDatabaseData::unlockTables()
{
    const Guard guard(mutex_);
    if (tablesLockCount_ == 0)
        throw EngineError(20211, "Cannot unlock database tables");
    // When unlocking the last level fails, the count stays 1 and the lock still counts as held.
    if (tablesLockCount_ == 1 && !pageManager().unlockTables())
        throw EngineError(20211, "Cannot unlock database tables");
    --tablesLockCount_;
}

DiskDatabaseData::TablesLock::~TablesLock()
{
    try {
        // Errors are swallowed so that leaving the scope never throws from a destructor.
        db_.unlockTables();
    } catch (const EngineError&) {
        // The file was closed under the lock: the byte lock went with it.
    }
}

bool DiskDatabaseData::lockTablesForChange()
{
    // When the caller already holds the catalogue lock, for example through TablesLock, the change
    // takes none and the caller keeps ownership.
    if (tablesLockCount_ > 0)
        return false;
    lockTables();
    changeHoldsTablesLock_ = true;
    return true;
}

void DiskDatabaseData::releaseChangeLock()
{
    // The flag is cleared before unlocking, even if unlockTables then throws.
    if (std::exchange(changeHoldsTablesLock_, false))
        unlockTables();
}

template <class Change>
void DiskDatabaseData::changeCatalogue(std::int32_t nilCode, Change change)
{
    if (!tableList_)
        throw EngineError(nilCode, "Pointer is nil");
    // A lock taken here outlives a successful change and is released only by commit or rollback of
    // SystemSessionId.
    const bool tookLock = lockTablesForChange();
    try {
        tableList_->load();
        change(*tableList_);
    } catch (...) {
        // Nothing was written yet: a lock taken for this change alone goes again.
        if (tookLock)
            releaseChangeLock();
        throw;
    }
    // save is outside the try block, so a failing save keeps a lock taken here until the system
    // session commits or rolls back.
    tableList_->save();
}

void DiskDatabaseData::addTable(std::int32_t tableId, const std::string& name, PageNo locksFile,
                                PageNo mostUpdatedFile, PageNo metadataFile)
{
    const Guard guard(mutex_);
    // Called only for its 10459 error while the database is closed. The result is not used.
    pageManager();
    changeCatalogue(20129, [&](TableListFile& list) {
        list.add(TableListRecord{name, tableId, metadataFile, mostUpdatedFile, locksFile});
    });
}

TableListRecord DiskDatabaseData::getTableInfo(const std::string& name)
{
    const Guard guard(mutex_);
    if (!tableList_)
        throw EngineError(20129, "Pointer is nil");
    // Reloaded on every lookup, so entries committed by another process are seen.
    tableList_->load();
    const TableListRecord* record = tableList_->find(name);
    if (!record)
        throw EngineError(30396, "Table '%s' not exists.", name);
    return *record;
}

void DiskDatabaseData::deleteTable(const std::string& name)
{
    const Guard guard(mutex_);
    changeCatalogue(20130, [&](TableListFile& list) { list.remove(name, 30405); });
}

void DiskDatabaseData::renameTable(const std::string& oldName, const std::string& newName)
{
    const Guard guard(mutex_);
    changeCatalogue(20131, [&](TableListFile& list) { list.rename(oldName, newName, 30397); });
}

std::vector<std::string> DiskDatabaseData::getTableNames()
{
    const Guard guard(mutex_);
    pageManager();
    tableList_->load();
    std::vector<std::string> names;
    for (const TableListRecord& r : tableList_->records())
        names.push_back(r.tableName);
    return names;
}

PageNo DiskDatabaseData::createTableLocksFile()
{
    const Guard guard(mutex_);
    InternalDBDirectAccessFile file(pageManager(), PageType::TableLocks);
    // 12 bytes per slot: for example, 500 slots give a 6000-byte locks file.
    file.createInternalFile(DatabaseTableLockManager::locksFileSize(maxConnections_));
    return file.startPage();
}

// --- table and record locks ----------------------------------------------------------------------

DatabaseTableLockManager* DiskDatabaseData::lockManagerFor(SessionId session)
{
    const Guard guard(mutex_);
    // The guard covers only this check. The forwarding calls below run without it.
    return usesLocks(session) ? lockManager_.get() : nullptr;
}

// The lock manager takes the object's lock itself, so that it can leave it while it waits.

bool DiskDatabaseData::acquireTableLock(SessionId session, PageNo table, TableLockType type,
                                        bool relaxation, int tries, std::chrono::milliseconds backOff)
{
    DatabaseTableLockManager* locks = lockManagerFor(session);
    // Single-user mode and negative ids report success without any lock being taken.
    return !locks || locks->acquireTableLock(session, table, type, relaxation, tries, backOff);
}

bool DiskDatabaseData::releaseTableLock(SessionId session, PageNo table, TableLockType type,
                                        bool all, bool tolerant)
{
    DatabaseTableLockManager* locks = lockManagerFor(session);
    return !locks || locks->releaseTableLock(session, table, type, all, tolerant);
}

bool DiskDatabaseData::lockRecord(SessionId session, PageNo table, RecordLockId id,
                                  std::chrono::milliseconds pause, int tries)
{
    DatabaseTableLockManager* locks = lockManagerFor(session);
    return !locks || locks->lockRecord(session, table, id, pause, tries);
}

bool DiskDatabaseData::unlockRecord(SessionId session, PageNo table)
{
    DatabaseTableLockManager* locks = lockManagerFor(session);
    return !locks || locks->unlockRecord(session, table);
}

std::vector<DatabaseTableLockManager::HeldLock> DiskDatabaseData::heldTableLocks(SessionId session)
{
    DatabaseTableLockManager* locks = lockManagerFor(session);
    // Returns an empty list wherever no locks are taken.
    return locks ? locks->heldLocks(session) : std::vector<DatabaseTableLockManager::HeldLock>{};
}

} // namespace engine
