/*
 * Implements the disk storage provider: each open database becomes a DiskDatabase that owns a
 * DiskDatabaseData and one session connection of this process. Tables are shared DiskTable objects
 * kept in a map of weak pointers keyed by upper-case name. Every cursor on the same table in this
 * process therefore uses one object, made on first use. Changes of whole tables run in the system
 * session: they take the table's exclusive lock, then the object's mutex, and commit or roll back
 * the system session themselves. Record transactions of the own session are marked by a flag the
 * tables read through a reference.
 */
#include "engine/access/disk_storage.h"

#include <filesystem>
#include <map>
#include <optional>

#include "engine/access/disk_table.h"
#include "engine/access/table_internal_files.h"
#include "engine/core/engine_error.h"
#include "engine/core/name_compare.h"
#include "engine/file/disk_database_data.h"
#include "engine/file/internal_db_direct_access_file.h"
#include "engine/storage/disk_table_data.h"
#include "engine/storage/storage_error_codes.h"

namespace engine {

namespace {

// Page size and pages per extent are narrowed by static_cast into the disk engine's 16-bit fields;
// the password travels with its crypto algorithm.
DatabaseSettings diskSettings(const DatabaseFileSettings& s)
{
    DatabaseSettings d;
    d.fileName = s.fileName;
    d.password = Password{s.password, s.cryptoAlgorithm};
    d.pageSize = static_cast<std::int16_t>(s.pageSize);
    d.pagesPerExtent = static_cast<std::uint16_t>(s.pagesPerExtent);
    d.maxConnections = s.maxConnections;
    return d;
}

// An open database file with one session of this process.
class DiskDatabase : public DatabaseStorage {
public:
    // The session is connected once, here; its id is what every DiskTable of this database works
    // in and what commit and rollback name.
    DiskDatabase(const DatabaseFileSettings& s, const TableLockWaits& waits) : db_(diskSettings(s)), waits_(waits)
    {
        session_.multiUser = s.multiUser;
        session_.exclusive = s.exclusive;
        db_.connectSession(session_);
    }

    ~DiskDatabase() override
    {
        // tables_ holds only weak pointers, so clearing it destroys no table a cursor still holds;
        // it just drops the map before the session goes.
        tables_.clear();
        try {
            // Pages the transaction added go back to the free space.
            if (transaction_)
                db_.rollback(session_.id);
            db_.disconnectSession(session_);
        } catch (...) {
            // Closing cannot report; the file closes with the object.
        }
    }

    DatabaseFileInfo info() const override
    {
        auto& db = const_cast<DiskDatabaseData&>(db_);
        DatabaseFileInfo i;
        i.readOnly = db.isReadOnly() || session_.readOnly;
        i.multiUser = db.isMultiUser();
        i.needsRepair = session_.needsRepair;
        // oldFormat narrows needsRepair to files whose header version is below 2.99; a newer file
        // that was not closed correctly reports needsRepair alone.
        i.oldFormat = session_.needsRepair && db.pageManager().header().version < 2.99;
        i.maxConnections = db.maxConnections();
        i.pageSize = db.pageManager().pageSize();
        i.pagesPerExtent = db.pageManager().header().pagesPerExtent;
        i.cryptoAlgorithm = db.settings().password.cryptoAlgorithm;
        return i;
    }

    std::shared_ptr<TableStorage> openTable(std::string_view name) override { return table(name); }

    void createTable(std::string_view name, std::span<const ClientFieldDef> fields,
                     std::span<const ClientIndexDef> indexes) override
    {
        std::lock_guard g(db_.mutex());
        if (fields.empty())
            throw EngineError(errc::NoFields, "Error creating table - no fields were specified");
        // The catalogue lock is held from drawing the table id until build has added the table and
        // committed.
        DiskDatabaseData::TablesLock catalogue(db_);
        const std::int32_t tableId = db_.getNextObjectID();
        // The callback lets buildTableDefinitions draw as many further object ids as the new
        // definitions need.
        TableMetadata meta = buildTableDefinitions(name, tableId, fields, indexes, [this] { return db_.getNextObjectID(); });
        build(name, tableId, std::move(meta));
    }

    void createTableLike(std::string_view name, const TableMetadata& source) override
    {
        std::lock_guard g(db_.mutex());
        DiskDatabaseData::TablesLock catalogue(db_);
        const std::int32_t tableId = db_.getNextObjectID();
        // Encoding and decoding gives a separate copy of the source definitions, so the fresh ids
        // set below never touch source.
        TableMetadata meta = TableMetadata::decode(source.encode());
        for (const auto& f : meta.fields)
            f->objectId = db_.getNextObjectID();
        for (const auto& i : meta.indexes) {
            i->objectId = db_.getNextObjectID();
            // The source's root pages are cleared to -1, so no index of the copy points at the
            // source table's pages.
            i->rootPageNo = -1;
        }
        for (const auto& c : meta.constraints)
            c->objectId = db_.getNextObjectID();
        // Constraints are resolved against the new table's name and id, not the source's.
        resolveConstraints(meta, name, tableId);
        build(name, tableId, std::move(meta));
    }

    std::vector<std::string> tableNames() override
    {
        std::lock_guard g(db_.mutex());
        return db_.getTableNames();
    }

    // Changes of whole tables hold the table against other processes while they run: another
    // process that has it open would go on with definitions and pages that are gone.

    void emptyTable(std::string_view name) override
    {
        // The table object is found or made first; its exclusive lock is taken before the object's
        // mutex, and the emptying runs in the system session, outside any transaction of this
        // session.
        auto t = table(name);
        const TableLockHold exclusive = t->lockExclusive();
        std::lock_guard g(db_.mutex());
        t->data().emptyTable(kSystemSessionId.value());
    }

    void deleteTable(std::string_view name) override
    {
        // Any cursor of this process on the table stops the deletion; the exclusive lock that
        // follows covers other processes.
        if (isOpen(name))
            throw EngineError(errc::TableInUse, "Cannot delete table '%s'. Table is open by another dataset", name);
        auto t = table(name);
        TableLockHold exclusive = t->lockExclusive();
        std::lock_guard g(db_.mutex());
        DiskDatabaseData::TablesLock catalogue(db_);
        // The catalogue record is read before the table goes, because its locks file start is
        // still needed after the table's own files are deleted.
        const TableListRecord rec = db_.getTableInfo(std::string(name));
        try {
            t->data().dropStructures(kSystemSessionId.value());
            // Given back before its locks file goes; the catalogue lock keeps openers out
            // until the deletion is committed.
            exclusive.release();
            t->deleteFiles();
            InternalDBDirectAccessFile locks(db_.pageManager(), PageType::TableLocks);
            locks.openInternalFile(rec.locksFile);
            locks.deleteInternalFile();
            db_.deleteTable(std::string(name));
            db_.commit(kSystemSessionId, false);
        } catch (...) {
            // Any failure rolls back the whole system-session change, so catalogue and pages stay
            // as before and the exception reaches the caller.
            db_.rollback(kSystemSessionId);
            throw;
        }
        // The map entry is dropped only after commit; t still holds the table object until the
        // function returns.
        tables_.erase(upperName(name));
    }

    void renameTable(std::string_view oldName, std::string_view newName) override
    {
        if (isOpen(oldName))
            throw EngineError(errc::TableInUse, "Cannot rename table '%s'. Table is open by another dataset", oldName);
        // The exclusive lock is taken and given back at once, before the mutex and catalogue lock;
        // it is not held while the catalogue is renamed.
        table(oldName)->lockExclusive().release();
        std::lock_guard g(db_.mutex());
        DiskDatabaseData::TablesLock catalogue(db_);
        try {
            db_.renameTable(std::string(oldName), std::string(newName));
            db_.commit(kSystemSessionId, false);
        } catch (...) {
            db_.rollback(kSystemSessionId);
            throw;
        }
        // The entry under the old name is dropped, so the next open of either name builds a table
        // object from the renamed catalogue record.
        tables_.erase(upperName(oldName));
    }

    void renameField(std::string_view tableName, std::string_view oldName, std::string_view newName) override
    {
        auto t = table(tableName);
        const TableLockHold exclusive = t->lockExclusive();
        std::lock_guard g(db_.mutex());
        t->data().renameField(kSystemSessionId.value(), std::string(oldName), std::string(newName));
    }

    void addIndex(std::string_view tableName, const ClientIndexDef& index) override
    {
        auto t = table(tableName);
        const TableLockHold exclusive = t->lockExclusive();
        std::lock_guard g(db_.mutex());
        // The index definition is built from the client form against the table's current fields
        // and takes a fresh object id; the callback supplies any further ids.
        IndexDef def = buildIndexDefinition(index, t->data().metadata().fields);
        def.objectId = db_.getNextObjectID();
        t->data().addIndex(kSystemSessionId.value(), std::move(def), [this] { return db_.getNextObjectID(); });
    }

    void dropIndex(std::string_view tableName, std::string_view index) override
    {
        auto t = table(tableName);
        const TableLockHold exclusive = t->lockExclusive();
        std::lock_guard g(db_.mutex());
        t->data().dropIndex(kSystemSessionId.value(), std::string(index));
    }

    bool inTransaction() const override { return transaction_; }

    void startTransaction() override
    {
        std::lock_guard g(db_.mutex());
        // Starting only sets the flag: each DiskTable reads it through its reference and uses it
        // for later locks and cursors; nothing is written yet.
        transaction_ = true;
    }

    void commit() override
    {
        std::lock_guard g(db_.mutex());
        // Commit and rollback act on this database's own session only; changes made in the system
        // session were already committed by their own operations.
        db_.commit(session_.id, false);
        transaction_ = false;
    }

    void rollback() override
    {
        std::lock_guard g(db_.mutex());
        db_.rollback(session_.id);
        transaction_ = false;
    }

private:
    // The shared table object of `name`, made when no cursor has it (multi-user: under the
    // catalogue lock, so that a table being deleted elsewhere is not half seen).
    std::shared_ptr<DiskTable> table(std::string_view name)
    {
        std::lock_guard g(db_.mutex());
        const std::string key = upperName(name);
        // tables_[key] makes an empty entry when the name is new, and lock() yields null for an
        // expired entry; both cases fall through to building a new object.
        if (auto open = tables_[key].lock())
            return open;
        std::optional<DiskDatabaseData::TablesLock> catalogue;
        if (db_.isMultiUser())
            catalogue.emplace(db_);
        const TableListRecord rec = db_.getTableInfo(std::string(name));
        // The table gets a reference to transaction_ and a stamp callback; each draw takes the
        // next number of the one counter shared by all tables of this database.
        auto made = std::make_shared<DiskTable>(db_, rec, session_.id, transaction_, waits_, [this] { return nextPageStamp_++; });
        tables_[key] = made;
        return made;
    }

    bool isOpen(std::string_view name)
    {
        std::lock_guard g(db_.mutex());
        const auto it = tables_.find(upperName(name));
        if (it == tables_.end())
            return false;
        const auto t = it->second.lock();
        // A table object that is alive but has no cursors does not count as open.
        return t && t->hasCursors();
    }

    // Lays out a new table in the system session and commits it; nothing remains on failure.
    void build(std::string_view name, std::int32_t tableId, TableMetadata meta)
    {
        try {
            // The locks file and the internal files are made first and the catalogue record last,
            // all in the system session, and the commit then writes them together.
            const PageNo locks = db_.createTableLocksFile();
            TableInternalFiles files(db_, kNoPage, kNoPage);
            files.create();
            DiskTableData table(std::string(name), tableId, std::move(meta), files, db_.pageManager().pageDataSize());
            table.createStructures(kSystemSessionId.value());
            db_.addTable(tableId, std::string(name), locks, files.mostUpdatedStart(), files.metadataStart());
            db_.commit(kSystemSessionId, false);
        } catch (...) {
            // Only the system session is rolled back, which is the session every step above used.
            db_.rollback(kSystemSessionId);
            throw;
        }
    }

    DiskDatabaseData db_;
    TableLockWaits waits_;
    SessionConnection session_;
    bool transaction_ = false;
    std::map<std::string, std::weak_ptr<DiskTable>> tables_;
    std::int32_t nextPageStamp_ = 0;   // page-cache stamps of the tables, each drawn once
};

} // namespace

bool DiskStorageProvider::fileExists(const std::string& fileName)
{
    std::error_code ec;
    // The error_code overload does not throw; any filesystem error reads as a missing file.
    return std::filesystem::is_regular_file(fileName, ec);
}

std::unique_ptr<DatabaseStorage> DiskStorageProvider::open(const DatabaseFileSettings& s)
{
    return std::make_unique<DiskDatabase>(s, waits_);
}

void DiskStorageProvider::create(const DatabaseFileSettings& s)
{
    // A temporary data object creates the file and is destroyed at return; nothing of it stays
    // open in the provider.
    DiskDatabaseData db(diskSettings(s));
    db.createDatabase();
}

void DiskStorageProvider::remove(const std::string& fileName)
{
    std::error_code ec;
    // Removal errors, a missing file included, are ignored.
    std::filesystem::remove(fileName, ec);
}

void DiskStorageProvider::rename(const std::string& from, const std::string& to)
{
    // Unlike remove, a failing rename throws std::filesystem::filesystem_error.
    std::filesystem::rename(from, to);
}

} // namespace engine
