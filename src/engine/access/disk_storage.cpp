#include "engine/access/disk_storage.h"

#include <cstring>
#include <filesystem>
#include <map>

#include "engine/core/engine_error.h"
#include "engine/core/name_compare.h"
#include "engine/file/disk_database_data.h"
#include "engine/file/internal_db_direct_access_file.h"
#include "engine/file/internal_db_transacted_access_file.h"
#include "engine/storage/disk_table_data.h"
#include "engine/storage/session_page_store.h"
#include "engine/storage/storage_error_codes.h"

namespace engine {

namespace {

constexpr std::uint8_t kMetadataCompression = 1;   // zlib
constexpr std::uint8_t kMetadataLevel = 1;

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

std::int64_t bookmarkOf(RowId row)
{
    return row.pageNo < 0 ? -1 : (static_cast<std::int64_t>(row.pageNo) << 16) | row.slot;
}

RowId rowOf(std::int64_t bookmark)
{
    if (bookmark < 0)
        return RowId{};
    return RowId{static_cast<std::int32_t>(bookmark >> 16), static_cast<std::uint16_t>(bookmark & 0xFFFF)};
}

// A table's metadata and MostUpdated files and its pages, for the sessions of this process.
class TableInternalFiles : public TableFiles {
public:
    TableInternalFiles(DiskDatabaseData& db, PageNo metadata, PageNo mostUpdated)
        : db_(db), metadata_(db.pageManager(), PageType::TableMetaData),
          mostUpdated_(db.pageManager(), PageType::TableMostUpdated)
    {
        if (!metadata.isNone())
            metadata_.openInternalFile(metadata);
        if (!mostUpdated.isNone())
            mostUpdated_.openInternalFile(mostUpdated);
    }

    // Creates both files for a new table in the system session.
    void create()
    {
        metadata_.createInternalFile(kSystemSessionId);
        mostUpdated_.createInternalFile(kSystemSessionId);
    }

    PageNo metadataStart() const { return metadata_.startPage(); }
    void deleteAll()
    {
        metadata_.deleteInternalFile(kSystemSessionId);
        mostUpdated_.deleteInternalFile(kSystemSessionId);
    }
    PageNo mostUpdatedStart() const { return mostUpdated_.startPage(); }

    TableMetadata loadMetadata(std::int32_t session)
    {
        return TableMetadata::decode(metadata_.readAll(SessionId(session), true));
    }
    TableHeader loadHeader(std::int32_t session)
    {
        return TableHeader::decode(mostUpdated_.readAll(SessionId(session), true));
    }

    PageStore& pages(std::int32_t session) override
    {
        auto& store = stores_[session];
        if (!store)
            store = std::make_unique<SessionPageStore>(db_.pageManager(), SessionId(session));
        return *store;
    }
    void saveHeader(std::int32_t session, const TableHeader& header) override
    {
        const auto bytes = header.encode();
        mostUpdated_.writeFile(SessionId(session), bytes, 0, 0);
    }
    void saveMetadata(std::int32_t session, const TableMetadata& meta) override
    {
        const auto bytes = meta.encode();
        metadata_.writeFile(SessionId(session), bytes, kMetadataLevel, kMetadataCompression);
    }
    void commit(std::int32_t session) override { db_.commit(SessionId(session), false); }
    void rollback(std::int32_t session) override { db_.rollback(SessionId(session)); }

private:
    DiskDatabaseData& db_;
    InternalDBTransactedAccessFile metadata_;
    InternalDBTransactedAccessFile mostUpdated_;
    std::map<std::int32_t, std::unique_ptr<SessionPageStore>> stores_;
};

// One open table of a disk database, shared by the cursors of this process. `transaction`
// tells whether the session's transaction is active; a rollback of the session ends it.
class DiskTable : public TableStorage, private RollbackListener {
public:
    DiskTable(DiskDatabaseData& db, const TableListRecord& rec, std::int32_t session, bool& transaction)
        : db_(db), files_(db, rec.metadataFile, rec.mostUpdatedFile), session_(session),
          transaction_(transaction)
    {
        std::lock_guard g(db_.mutex());
        data_ = std::make_unique<DiskTableData>(rec.tableName, rec.tableId, files_.loadMetadata(session),
                                                files_, db.pageManager().pageDataSize());
        data_->loadHeader(files_.loadHeader(session));
        db_.addOpenTable(*this);
    }

    ~DiskTable() override
    {
        db_.removeOpenTable(*this);
        for (auto& [h, c] : cursors_)
            data_->releaseRecord(c, true);
    }

    const TableMetadata& metadata() const override { return data_->metadata(); }

    void open(CursorState& c) override
    {
        if (c.exclusive && !cursors_.empty())
            throw EngineError(errc::TableExclusiveByCursors,
                              "Cannot access table '%s' in exclusive mode. Table is open by another cursors",
                              data_->name());
        if (exclusive_)
            throw EngineError(errc::TableExclusiveByCursors,
                              "Cannot access table '%s' in exclusive mode. Table is open by another cursors",
                              data_->name());
        exclusive_ = c.exclusive;
        c.storageHandle = nextHandle_++;
        c.sessionId = session_;
        TableCursor& tc = cursors_[c.storageHandle];
        tc.sessionId = session_;
        tc.record = data_->newRecord();
        c.record.assign(metadata().fields.size(), std::nullopt);
    }

    void close(CursorState& c) override
    {
        const auto it = cursors_.find(c.storageHandle);
        if (it == cursors_.end())
            return;
        data_->releaseRecord(it->second, true);
        cursors_.erase(it);
        if (cursors_.empty())
            exclusive_ = false;
        c.storageHandle = -1;
    }

    GetResult getRecord(CursorState& c, GetMode mode) override
    {
        std::lock_guard g(db_.mutex());
        TableCursor& tc = sync(c, mode != GetMode::Current);
        if (mode == GetMode::Current)
            tc.rowId = rowOf(c.rowId);
        const auto r = data_->getRecord(tc, static_cast<NavigationRequest::Mode>(mode));
        if (r == NavigationRequest::Result::Found)
            copyOut(tc, c);
        else if (r == NavigationRequest::Result::Bof)
            c.bof = true;
        else if (r == NavigationRequest::Result::Eof)
            c.eof = true;
        return static_cast<GetResult>(r);
    }

    std::int64_t recordCount(const CursorState&) override { return data_->recordCount(); }

    std::int64_t recNo(const CursorState& c) override
    {
        std::lock_guard g(db_.mutex());
        CursorState copy = c;
        return data_->recNo(sync(copy, true));
    }

    void setRecNo(CursorState& c, std::int64_t n) override
    {
        std::lock_guard g(db_.mutex());
        TableCursor& tc = sync(c, true);
        data_->setRecNo(tc, n);
        if (tc.rowId.pageNo >= 0)
            copyOut(tc, c);
    }

    bool keySearch(CursorState& c, const RecordValues& key, int keyFields, SearchCondition condition) override
    {
        std::lock_guard g(db_.mutex());
        TableCursor& tc = sync(c, true);
        if (c.activeIndex < 0)
            return data_->keySearch(tc, {}, 0, SeekCondition::Equal);   // raises: no index
        const IndexDef& index = metadata().indexes[static_cast<std::size_t>(c.activeIndex)];
        TableCursor keyCursor;
        keyCursor.record = data_->newRecord();
        for (int i = 0; i < keyFields && i < static_cast<int>(index.columns.size()); ++i) {
            const int f = metadata().fields.indexOf(index.columns[static_cast<std::size_t>(i)].fieldName);
            if (f >= 0 && static_cast<std::size_t>(i) < key.size())
                putValue(keyCursor, f, key[static_cast<std::size_t>(i)]);
        }
        const bool found = data_->keySearch(tc, keyCursor.record, keyFields, static_cast<SeekCondition>(condition));
        data_->releaseRecord(keyCursor, true);
        if (found)
            copyOut(tc, c);
        return found;
    }

    int beginEdit(CursorState& c) override
    {
        std::lock_guard g(db_.mutex());
        TableCursor& tc = sync(c, true);
        const int code = data_->beginEdit(tc);
        if (code != table_result::Done && tc.rowId.pageNo >= 0)
            copyOut(tc, c);
        return code;
    }

    int insert(CursorState& c) override
    {
        std::lock_guard g(db_.mutex());
        TableCursor fresh;
        fresh.sessionId = session_;
        fresh.inTransaction = transaction_;
        fresh.activeIndex = c.activeIndex;
        fresh.record = data_->newRecord();
        for (std::size_t i = 0; i < c.record.size(); ++i)
            putValue(fresh, static_cast<int>(i), c.record[i]);
        const int code = data_->insert(fresh);
        if (code != table_result::Done) {
            c.lastError = fresh.lastError;
            data_->releaseRecord(fresh, true);
            return code;
        }
        TableCursor& tc = cursors_.at(c.storageHandle);
        data_->releaseRecord(tc, true);
        tc = std::move(fresh);
        // The BLOB values are stored as given: they need not be read back.
        copyOut(tc, c, true);
        return code;
    }

    int update(CursorState& c, const RecordValues& original) override
    {
        std::lock_guard g(db_.mutex());
        TableCursor& tc = sync(c, false);
        tc.rowId = rowOf(c.rowId);
        data_->releaseRecord(tc, true);
        if (data_->getRecord(tc, NavigationRequest::Mode::Current) != NavigationRequest::Result::Found)
            return table_result::UpdateDeleted;
        const std::vector<std::byte> stored = tc.record;
        if (valuesOf(tc) != original)
            return table_result::UpdateModified;
        for (std::size_t i = 0; i < c.record.size(); ++i)
            if (c.record[i] != original[i])
                putValue(tc, static_cast<int>(i), c.record[i]);
        const int code = data_->update(tc, stored);
        if (code != table_result::Done) {
            c.lastError = tc.lastError;
            data_->releaseRecord(tc, true);
            data_->getRecord(tc, NavigationRequest::Mode::Current);
            return code;
        }
        data_->releaseRecord(tc, true);
        data_->getRecord(tc, NavigationRequest::Mode::Current);
        copyOut(tc, c);
        return code;
    }

    int remove(CursorState& c) override
    {
        std::lock_guard g(db_.mutex());
        TableCursor& tc = sync(c, false);
        tc.rowId = rowOf(c.rowId);
        data_->releaseRecord(tc, true);
        if (data_->getRecord(tc, NavigationRequest::Mode::Current) != NavigationRequest::Result::Found)
            return table_result::DeleteDeleted;
        if (valuesOf(tc) != c.record)
            return table_result::DeleteModified;
        const int code = data_->remove(tc);
        if (code != table_result::Done) {
            c.lastError = tc.lastError;
            return code;
        }
        if (tc.bof || tc.rowId.pageNo < 0) {
            c.rowId = -1;
            c.bof = true;
            c.eof = false;
            c.record.assign(metadata().fields.size(), std::nullopt);
        } else {
            copyOut(tc, c);
        }
        return code;
    }

    void endEdit(CursorState&) override {}

    DiskTableData& data() { return *data_; }
    bool hasCursors() const { return !cursors_.empty(); }
    // Deletes the table's metadata and MostUpdated files in the system session.
    void deleteFiles() { files_.deleteAll(); }

private:
    // The counters in memory go back to the committed ones with the pages.
    void rollback(SessionId session) override
    {
        if (session.value() == session_) {
            transaction_ = false;
            data_->loadHeader(files_.loadHeader(session_));
        } else if (session == kSystemSessionId) {
            data_->loadHeader(files_.loadHeader(session_));
        }
    }

    // The storage cursor of `c`, positioned where `c` is (re-read when they differ).
    TableCursor& sync(CursorState& c, bool keepFlags)
    {
        TableCursor& tc = cursors_.at(c.storageHandle);
        tc.inTransaction = transaction_;
        tc.activeIndex = c.activeIndex;
        if (keepFlags) {
            tc.bof = c.bof;
            tc.eof = c.eof;
        }
        if (c.rowId >= 0 && bookmarkOf(tc.rowId) != c.rowId) {
            const bool bof = tc.bof, eof = tc.eof;
            tc.rowId = rowOf(c.rowId);
            data_->getRecord(tc, NavigationRequest::Mode::Current);
            tc.bof = bof;
            tc.eof = eof;
        }
        return tc;
    }

    // Makes tc's record c's current one. With `blobsAsStored`, c.record already holds the
    // BLOB values tc's record stored (an empty value is stored as NULL).
    void copyOut(TableCursor& tc, CursorState& c, bool blobsAsStored = false)
    {
        c.rowId = bookmarkOf(tc.rowId);
        c.bof = c.eof = false;
        readValues(tc, c.record, blobsAsStored);
    }

    RecordValues valuesOf(TableCursor& tc)
    {
        RecordValues out;
        readValues(tc, out);
        return out;
    }

    // The values of tc's record into `out`, whose strings are reused; with `blobsAsStored`,
    // the BLOB values `out` holds are kept (see copyOut).
    void readValues(TableCursor& tc, RecordValues& out, bool blobsAsStored = false)
    {
        const auto& fields = metadata().fields;
        out.resize(fields.size());
        const auto put = [&out](std::size_t i, const void* bytes, std::size_t size) {
            if (!out[i])
                out[i].emplace();
            out[i]->assign(static_cast<const char*>(bytes), size);
        };
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const auto f = static_cast<std::int32_t>(i);
            if (RecordLayout::isNull(tc.record, f)) {
                out[i].reset();
                continue;
            }
            const FieldDef& def = fields[i];
            if (def.isBlob() && blobsAsStored) {
                if (!out[i] || out[i]->empty())
                    out[i].reset();
                continue;
            }
            if (def.isBlob()) {
                if (const auto view = data_->blobBytes(tc, f)) {
                    put(i, view->data(), view->size());
                } else {
                    const auto bytes = data_->readBlob(tc, f);
                    put(i, bytes.data(), bytes.size());
                }
                continue;
            }
            const auto* p = reinterpret_cast<const char*>(tc.record.data() + data_->layout().memoryOffset(f));
            const auto size = static_cast<std::size_t>(def.memorySize());
            const bool text = def.baseType == base_type::Char || def.baseType == base_type::String;
            put(i, p, text ? strnlen(p, size) : size);
        }
    }

    void putValue(TableCursor& tc, int field, const FieldValue& value)
    {
        const FieldDef& def = metadata().fields[static_cast<std::size_t>(field)];
        if (def.isBlob()) {
            const std::string_view bytes = value ? std::string_view(*value) : std::string_view();
            data_->writeBlob(tc, field, std::as_bytes(std::span(bytes.data(), bytes.size())));
            return;
        }
        auto* p = tc.record.data() + data_->layout().memoryOffset(field);
        const auto size = static_cast<std::size_t>(def.memorySize());
        std::memset(p, 0, size);
        if (!value) {
            RecordLayout::setNull(tc.record, field, true);
            return;
        }
        const bool text = def.baseType == base_type::Char || def.baseType == base_type::String;
        std::memcpy(p, value->data(), std::min(value->size(), text ? size - 1 : size));
        RecordLayout::setNull(tc.record, field, false);
    }

    DiskDatabaseData& db_;
    TableInternalFiles files_;
    std::int32_t session_;
    bool& transaction_;
    std::unique_ptr<DiskTableData> data_;
    std::map<std::int64_t, TableCursor> cursors_;
    std::int64_t nextHandle_ = 1;
    bool exclusive_ = false;
};

// An open database file with one session of this process.
class DiskDatabase : public DatabaseStorage {
public:
    explicit DiskDatabase(const DatabaseFileSettings& s) : db_(diskSettings(s))
    {
        session_.multiUser = s.multiUser;
        session_.exclusive = s.exclusive;
        db_.connectSession(session_);
    }

    ~DiskDatabase() override
    {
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
        i.oldFormat = session_.needsRepair && db.pageManager().header().version < 2.99;
        i.maxConnections = db.maxConnections();
        i.pageSize = db.pageManager().pageSize();
        i.pagesPerExtent = db.pageManager().header().pagesPerExtent;
        i.cryptoAlgorithm = db.settings().password.cryptoAlgorithm;
        return i;
    }

    std::shared_ptr<TableStorage> openTable(std::string_view name) override
    {
        std::lock_guard g(db_.mutex());
        const std::string key = upperName(name);
        if (auto open = tables_[key].lock())
            return open;
        const TableListRecord rec = db_.getTableInfo(std::string(name));
        auto table = std::make_shared<DiskTable>(db_, rec, session_.id.value(), transaction_);
        tables_[key] = table;
        return table;
    }

    void createTable(std::string_view name, std::span<const ClientFieldDef> fields,
                     std::span<const ClientIndexDef> indexes) override
    {
        std::lock_guard g(db_.mutex());
        if (fields.empty())
            throw EngineError(errc::NoFields, "Error creating table - no fields were specified");
        DiskDatabaseData::TablesLock catalogue(db_);
        const std::int32_t tableId = db_.getNextObjectID();
        TableMetadata meta = buildTableDefinitions(name, tableId, fields, indexes, [this] { return db_.getNextObjectID(); });
        build(name, tableId, std::move(meta));
    }

    void createTableLike(std::string_view name, const TableMetadata& source) override
    {
        std::lock_guard g(db_.mutex());
        DiskDatabaseData::TablesLock catalogue(db_);
        const std::int32_t tableId = db_.getNextObjectID();
        TableMetadata meta = TableMetadata::decode(source.encode());
        for (const auto& f : meta.fields)
            f->objectId = db_.getNextObjectID();
        for (const auto& i : meta.indexes) {
            i->objectId = db_.getNextObjectID();
            i->rootPageNo = -1;
        }
        for (const auto& c : meta.constraints)
            c->objectId = db_.getNextObjectID();
        resolveConstraints(meta, name, tableId);
        build(name, tableId, std::move(meta));
    }

    std::vector<std::string> tableNames() override
    {
        std::lock_guard g(db_.mutex());
        return db_.getTableNames();
    }

    void emptyTable(std::string_view name) override
    {
        std::lock_guard g(db_.mutex());
        table(name)->data().emptyTable(kSystemSessionId.value());
    }

    void deleteTable(std::string_view name) override
    {
        std::lock_guard g(db_.mutex());
        if (isOpen(name))
            throw EngineError(errc::TableInUse, "Cannot delete table '%s'. Table is open by another dataset", name);
        DiskDatabaseData::TablesLock catalogue(db_);
        const TableListRecord rec = db_.getTableInfo(std::string(name));
        auto t = table(name);
        try {
            t->data().dropStructures(kSystemSessionId.value());
            t->deleteFiles();
            InternalDBDirectAccessFile locks(db_.pageManager(), PageType::TableLocks);
            locks.openInternalFile(rec.locksFile);
            locks.deleteInternalFile();
            db_.deleteTable(std::string(name));
            db_.commit(kSystemSessionId, false);
        } catch (...) {
            db_.rollback(kSystemSessionId);
            throw;
        }
        tables_.erase(upperName(name));
    }

    void renameTable(std::string_view oldName, std::string_view newName) override
    {
        std::lock_guard g(db_.mutex());
        if (isOpen(oldName))
            throw EngineError(errc::TableInUse, "Cannot rename table '%s'. Table is open by another dataset", oldName);
        DiskDatabaseData::TablesLock catalogue(db_);
        try {
            db_.renameTable(std::string(oldName), std::string(newName));
            db_.commit(kSystemSessionId, false);
        } catch (...) {
            db_.rollback(kSystemSessionId);
            throw;
        }
        tables_.erase(upperName(oldName));
    }

    void renameField(std::string_view tableName, std::string_view oldName, std::string_view newName) override
    {
        std::lock_guard g(db_.mutex());
        table(tableName)->data().renameField(kSystemSessionId.value(), std::string(oldName), std::string(newName));
    }

    void addIndex(std::string_view tableName, const ClientIndexDef& index) override
    {
        std::lock_guard g(db_.mutex());
        auto t = table(tableName);
        IndexDef def = buildIndexDefinition(index, t->data().metadata().fields);
        def.objectId = db_.getNextObjectID();
        t->data().addIndex(kSystemSessionId.value(), std::move(def), [this] { return db_.getNextObjectID(); });
    }

    void dropIndex(std::string_view tableName, std::string_view index) override
    {
        std::lock_guard g(db_.mutex());
        table(tableName)->data().dropIndex(kSystemSessionId.value(), std::string(index));
    }

    bool inTransaction() const override { return transaction_; }

    void startTransaction() override
    {
        std::lock_guard g(db_.mutex());
        transaction_ = true;
    }

    void commit() override
    {
        std::lock_guard g(db_.mutex());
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
    // The shared table object of `name`, opened when no cursor has it.
    std::shared_ptr<DiskTable> table(std::string_view name)
    {
        return std::static_pointer_cast<DiskTable>(openTable(name));
    }

    bool isOpen(std::string_view name)
    {
        const auto it = tables_.find(upperName(name));
        if (it == tables_.end())
            return false;
        const auto t = it->second.lock();
        return t && t->hasCursors();
    }

    // Lays out a new table in the system session and commits it; nothing remains on failure.
    void build(std::string_view name, std::int32_t tableId, TableMetadata meta)
    {
        try {
            const PageNo locks = db_.createTableLocksFile();
            TableInternalFiles files(db_, kNoPage, kNoPage);
            files.create();
            DiskTableData table(std::string(name), tableId, std::move(meta), files, db_.pageManager().pageDataSize());
            table.createStructures(kSystemSessionId.value());
            db_.addTable(tableId, std::string(name), locks, files.mostUpdatedStart(), files.metadataStart());
            db_.commit(kSystemSessionId, false);
        } catch (...) {
            db_.rollback(kSystemSessionId);
            throw;
        }
    }

    DiskDatabaseData db_;
    SessionConnection session_;
    bool transaction_ = false;
    std::map<std::string, std::weak_ptr<DiskTable>> tables_;
};

} // namespace

bool DiskStorageProvider::fileExists(const std::string& fileName)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(fileName, ec);
}

std::unique_ptr<DatabaseStorage> DiskStorageProvider::open(const DatabaseFileSettings& s)
{
    return std::make_unique<DiskDatabase>(s);
}

void DiskStorageProvider::create(const DatabaseFileSettings& s)
{
    DiskDatabaseData db(diskSettings(s));
    db.createDatabase();
}

void DiskStorageProvider::remove(const std::string& fileName)
{
    std::error_code ec;
    std::filesystem::remove(fileName, ec);
}

void DiskStorageProvider::rename(const std::string& from, const std::string& to)
{
    std::filesystem::rename(from, to);
}

} // namespace engine
