/*
 * Implements one table of an open disk database, shared by every cursor of this process. Each
 * cursor holds a handle to a TableCursor kept here, plus a bookmark, flags and field values as
 * byte strings. Operations first take the lock they need between processes, then the database
 * object's mutex and, in multi-user mode, a page-cache period that reloads the header. sync moves
 * the kept TableCursor to the cursor's bookmark, readValues turns record bytes into values and
 * putValue does the reverse. Updates and deletes reread the row and compare it with what the
 * cursor saw before writing.
 */
#include "engine/access/disk_table.h"

#include <cstring>
#include <mutex>
#include <utility>

#include "engine/core/engine_error.h"
#include "engine/storage/storage_error_codes.h"

namespace engine {

namespace {

// The page number goes above the low 16 bits and the slot into them: page 3, slot 5 gives (3 <<
// 16) | 5 = 196613. Any negative page gives -1.
std::int64_t bookmarkOf(RowId row)
{
    return row.pageNo < 0 ? -1 : (static_cast<std::int64_t>(row.pageNo) << 16) | row.slot;
}

// Reverses bookmarkOf: 196613 >> 16 = 3 and 196613 & 0xFFFF = 5; negative bookmarks give a default
// RowId.
RowId rowOf(std::int64_t bookmark)
{
    if (bookmark < 0)
        return RowId{};
    return RowId{static_cast<std::int32_t>(bookmark >> 16), static_cast<std::uint16_t>(bookmark & 0xFFFF)};
}

} // namespace

// What one operation holds inside its table lock: the database object's lock and, in
// multi-user mode, the page-cache period with the header reloaded.
class DiskTable::Operation {
public:
    // guard_ is declared before period_, so the mutex is held while the period begins and the
    // header reloads, and the period ends before the mutex is released. In single-user mode
    // period_ stays null.
    Operation(DiskTable& t, bool change) : guard_(t.db_.mutex()), period_(t.beginPeriod(change)) {}

private:
    std::lock_guard<std::recursive_mutex> guard_;
    std::unique_ptr<TablePagesPeriod> period_;
};

DiskTable::DiskTable(DiskDatabaseData& db, const TableListRecord& rec, SessionId session, bool& transaction,
                     const TableLockWaits& waits, std::function<std::int32_t()> nextStamp)
    : db_(db), files_(db, rec.metadataFile, rec.mostUpdatedFile), session_(session), transaction_(transaction),
      locks_(db, rec.locksFile, session, waits), nextStamp_(std::move(nextStamp))
{
    // Metadata and header are read in the own session under the mutex; the table then registers
    // with the database object, which the destructor undoes.
    std::lock_guard g(db_.mutex());
    data_ = std::make_unique<DiskTableData>(rec.tableName, rec.tableId, files_.loadMetadata(session.value()),
                                            files_, db.pageManager().pageDataSize());
    data_->loadHeader(files_.loadHeader(session.value()));
    db_.addOpenTable(*this);
}

DiskTable::~DiskTable()
{
    // Edit locks go before open locks, and the records of cursors still present are released, so
    // no lock stays held by a destroyed table.
    db_.removeOpenTable(*this);
    editLocks_.clear();
    openLocks_.clear();
    for (auto& [h, c] : cursors_)
        data_->releaseRecord(c, true);
}

// --- brackets ------------------------------------------------------------------------------------

TableLockHold DiskTable::readLock()
{
    // Operations using this helper throw when the read lock cannot be had; getRecord instead
    // returns NotFound.
    TableLockHold read = locks_.lockRead();
    if (!read.held())
        throw EngineError(errc::TableReadLocked, "Table is locked");
    return read;
}

void DiskTable::reloadHeader()
{
    data_->refreshHeader(files_.loadHeader(session_.value()));
}

std::unique_ptr<TablePagesPeriod> DiskTable::beginPeriod(bool change)
{
    // Single-user mode takes no period and does not reload the header.
    if (!locks_.multiUser())
        return nullptr;
    auto period = std::make_unique<TablePagesPeriod>(db_.pageManager().tablePagesCache(), session_,
                                                     data_->tableId(), change);
    reloadHeader();
    // A stamp of its own for every update count seen: pages validated for another table, or
    // for this table before it changed, are never taken for current.
    const std::int32_t count = data_->header().updateCount;
    if (stampedCount_ != count) {
        stamp_ = nextStamp_();
        stampedCount_ = count;
    }
    period->enter(stamp_);
    return period;
}

TableLockHold DiskTable::lockExclusive()
{
    // In multi-user mode the header is reloaded after the lock is won, so the change that follows
    // starts from counters others wrote before.
    TableLockHold exclusive = locks_.lockOpen(true, data_->name());
    if (locks_.multiUser()) {
        std::lock_guard g(db_.mutex());
        reloadHeader();
    }
    return exclusive;
}

// --- cursors -------------------------------------------------------------------------------------

void DiskTable::open(CursorState& c)
{
    {
        std::lock_guard g(db_.mutex());
        // An exclusive cursor needs the table free of cursors, and no cursor opens while an
        // exclusive one is there; a non-exclusive opening passes only when exclusive_ is already
        // false.
        if ((c.exclusive && !cursors_.empty()) || exclusive_)
            throw EngineError(errc::TableExclusiveByCursors,
                              "Cannot access table '%s' in exclusive mode. Table is open by another cursors",
                              data_->name());
        exclusive_ = c.exclusive;
        // Handles count up per table object, giving each cursor its own key in cursors_,
        // openLocks_ and editLocks_.
        c.storageHandle = nextHandle_++;
        c.sessionId = session_.value();
        TableCursor& tc = cursors_[c.storageHandle];
        tc.sessionId = session_.value();
        tc.record = data_->newRecord();
        // Values start as null, one per field.
        c.record.assign(metadata().fields.size(), std::nullopt);
    }
    // The open lock is sought outside the mutex; if that fails, the cursor registered above is
    // forgotten, so no half-open cursor remains.
    try {
        TableLockHold lock = locks_.lockOpen(c.exclusive, data_->name());
        std::lock_guard g(db_.mutex());
        openLocks_.emplace(c.storageHandle, std::move(lock));
    } catch (...) {
        forget(c);
        throw;
    }
}

// Returns at once for a handle not known here, so a second call does nothing; the last cursor to
// go clears the exclusive mark.
void DiskTable::forget(CursorState& c)
{
    std::lock_guard g(db_.mutex());
    const auto it = cursors_.find(c.storageHandle);
    if (it == cursors_.end())
        return;
    data_->releaseRecord(it->second, true);
    cursors_.erase(it);
    if (cursors_.empty())
        exclusive_ = false;
    c.storageHandle = -1;
}

void DiskTable::close(CursorState& c)
{
    // Edit locks go first; the open lock is moved out under the mutex and released only after the
    // cursor is forgotten, outside the mutex.
    endEdit(c);
    TableLockHold lock;
    {
        std::lock_guard g(db_.mutex());
        if (const auto it = openLocks_.find(c.storageHandle); it != openLocks_.end()) {
            lock = std::move(it->second);
            openLocks_.erase(it);
        }
    }
    forget(c);
    lock.release();
}

// --- reads ---------------------------------------------------------------------------------------

GetResult DiskTable::getRecord(CursorState& c, GetMode mode)
{
    const TableLockHold read = locks_.lockRead();
    if (!read.held())
        return GetResult::NotFound;
    const Operation op(*this, false);
    // Flags come from the cursor except for Current, which sets the position straight from the
    // bookmark; the casts map GetMode and the result by enumerator value.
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

std::int64_t DiskTable::recordCount(const CursorState&)
{
    const TableLockHold read = readLock();
    const Operation op(*this, false);
    return data_->recordCount();
}

std::int64_t DiskTable::recNo(const CursorState& c)
{
    const TableLockHold read = readLock();
    const Operation op(*this, false);
    // sync takes a non-const cursor, so a copy of the const argument is synced; the kept
    // TableCursor still moves to the bookmark.
    CursorState copy = c;
    return data_->recNo(sync(copy, true));
}

void DiskTable::setRecNo(CursorState& c, std::int64_t n)
{
    const TableLockHold read = readLock();
    const Operation op(*this, false);
    TableCursor& tc = sync(c, true);
    data_->setRecNo(tc, n);
    // Values and bookmark are copied out only when the move landed on a page.
    if (tc.rowId.pageNo >= 0)
        copyOut(tc, c);
}

bool DiskTable::keySearch(CursorState& c, const RecordValues& key, int keyFields, SearchCondition condition)
{
    const TableLockHold read = readLock();
    const Operation op(*this, false);
    TableCursor& tc = sync(c, true);
    if (c.activeIndex < 0)
        return data_->keySearch(tc, {}, 0, SeekCondition::Equal);   // raises: no index
    const IndexDef& index = metadata().indexes[static_cast<std::size_t>(c.activeIndex)];
    TableCursor keyCursor;
    keyCursor.record = data_->newRecord();
    // The key record gets one value per index column, in column order, up to keyFields; columns
    // whose field is not found or that have no given value stay as newRecord left them.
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

bool DiskTable::locate(CursorState& c, std::span<const int> fields, const RecordValues& values)
{
    const TableLockHold read = readLock();
    const Operation op(*this, false);
    TableCursor& tc = sync(c, true);
    // The search record holds the given values at their field positions, and positions lists the
    // fields that take part; entries past the shorter of fields and values are ignored.
    TableCursor search{.sessionId = session_.value()};
    search.record = data_->newRecord();
    std::vector<std::int32_t> positions;
    for (std::size_t i = 0; i < fields.size() && i < values.size(); ++i) {
        putValue(search, fields[i], values[i]);
        positions.push_back(fields[i]);
    }
    bool found = false;
    // The search record is released on both the throwing and the normal path.
    try {
        found = data_->locate(tc, positions, search);
    } catch (...) {
        data_->releaseRecord(search, true);
        throw;
    }
    data_->releaseRecord(search, true);
    if (found)
        copyOut(tc, c);
    return found;
}

// --- changes -------------------------------------------------------------------------------------

int DiskTable::beginEdit(CursorState& c)
{
    // The edit lock is taken first, then the record lock of the cursor's row; either failing
    // returns a code, and a lock already held is released on return.
    TableLockHold write = locks_.lockEdit(transaction_);
    if (!write.held())
        return change_result::TableLocked;
    TableLockHold record = locks_.lockRecord(rowOf(c.rowId));
    if (!record.held())
        return change_result::RecordLocked;
    std::lock_guard g(db_.mutex());
    TableCursor& tc = sync(c, true);
    const int code = data_->beginEdit(tc);
    // On refusal the cursor takes the row the engine holds, and the locks go at return; on success
    // they are kept per handle until endEdit or close.
    if (code != table_result::Done) {
        if (tc.rowId.pageNo >= 0)
            copyOut(tc, c);
        return code;
    }
    editLocks_[c.storageHandle] = EditLocks{std::move(write), std::move(record)};
    return code;
}

void DiskTable::endEdit(CursorState& c)
{
    EditLocks locks;
    {
        std::lock_guard g(db_.mutex());
        const auto it = editLocks_.find(c.storageHandle);
        if (it == editLocks_.end())
            return;
        // Locks are moved out under the mutex and released outside it, the record lock before the
        // edit lock.
        locks = std::move(it->second);
        editLocks_.erase(it);
    }
    locks.record.release();
    locks.write.release();
}

int DiskTable::insert(CursorState& c)
{
    const TableLockHold store = locks_.lockStore(transaction_, locks_.waits().store);
    if (!store.held())
        return change_result::TableLocked;
    const Operation op(*this, true);
    // Values go into a fresh record, so a failed insert leaves the cursor's kept record and
    // position as they were.
    TableCursor fresh;
    fresh.sessionId = session_.value();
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
    // On success the fresh record replaces the cursor's, so the cursor stands on the inserted row.
    tc = std::move(fresh);
    // The BLOB values are stored as given: they need not be read back.
    copyOut(tc, c, true);
    return code;
}

int DiskTable::update(CursorState& c, const RecordValues& original)
{
    const TableLockHold store = locks_.lockStore(transaction_, locks_.waits().store);
    if (!store.held())
        return change_result::TableLocked;
    const Operation op(*this, true);
    // Flags are not taken from the cursor; the row is reread from the bookmark so the check below
    // compares with what the table holds now.
    TableCursor& tc = sync(c, false);
    tc.rowId = rowOf(c.rowId);
    data_->releaseRecord(tc, true);
    if (data_->getRecord(tc, NavigationRequest::Mode::Current) != NavigationRequest::Result::Found)
        return table_result::UpdateDeleted;
    // The stored bytes before the change are kept for data_->update.
    const std::vector<std::byte> stored = tc.record;
    // Stored values that differ from the original the cursor saw mean another change came first,
    // and nothing is written. Example: original {"a", null} with stored {"b", null} gives
    // UpdateModified.
    if (valuesOf(tc) != original)
        return table_result::UpdateModified;
    // Only fields whose new value differs from the original are written, so unchanged BLOB values
    // are not rewritten.
    for (std::size_t i = 0; i < c.record.size(); ++i)
        if (c.record[i] != original[i])
            putValue(tc, static_cast<int>(i), c.record[i]);
    const int code = data_->update(tc, stored);
    if (code != table_result::Done) {
        c.lastError = tc.lastError;
        data_->releaseRecord(tc, true);
        // After a failed update the row is reread, so the kept cursor again holds the stored
        // record.
        data_->getRecord(tc, NavigationRequest::Mode::Current);
        return code;
    }
    data_->releaseRecord(tc, true);
    data_->getRecord(tc, NavigationRequest::Mode::Current);
    copyOut(tc, c);
    return code;
}

int DiskTable::remove(CursorState& c)
{
    // Deletes wait for the store lock as long as waits().remove allows, then take the row's record
    // lock.
    const TableLockHold store = locks_.lockStore(transaction_, locks_.waits().remove);
    if (!store.held())
        return change_result::TableLocked;
    const TableLockHold record = locks_.lockRecord(rowOf(c.rowId));
    if (!record.held())
        return change_result::RecordLocked;
    const Operation op(*this, true);
    TableCursor& tc = sync(c, false);
    tc.rowId = rowOf(c.rowId);
    data_->releaseRecord(tc, true);
    if (data_->getRecord(tc, NavigationRequest::Mode::Current) != NavigationRequest::Result::Found)
        return table_result::DeleteDeleted;
    // The reread row is compared with the values the cursor holds now, so a row changed since it
    // was read is not deleted.
    if (valuesOf(tc) != c.record)
        return table_result::DeleteModified;
    const int code = data_->remove(tc);
    if (code != table_result::Done) {
        c.lastError = tc.lastError;
        return code;
    }
    // When removal leaves the cursor before the first row or off any page, it is reset to an
    // all-null record at bof; otherwise it shows the row it moved to.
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

// --- records as values ---------------------------------------------------------------------------

// The counters in memory go back to the committed ones with the pages.
void DiskTable::rollback(SessionId session)
{
    // Only the own session clears the transaction flag shared with the database object; a
    // system-session rollback reloads the counters but leaves the flag.
    if (session == session_)
        transaction_ = false;
    if (session == session_ || session == kSystemSessionId)
        data_->loadHeader(files_.loadHeader(session_.value()));
}

TableCursor& DiskTable::sync(CursorState& c, bool keepFlags)
{
    // An unknown handle makes at() throw std::out_of_range.
    TableCursor& tc = cursors_.at(c.storageHandle);
    tc.inTransaction = transaction_;
    tc.activeIndex = c.activeIndex;
    if (keepFlags) {
        tc.bof = c.bof;
        tc.eof = c.eof;
    }
    // A negative bookmark leaves the kept position as it is. A different bookmark rereads that row
    // and restores the flags the reread may change: bookmark 196613 with tc on page 3, slot 4
    // moves tc to slot 5.
    if (c.rowId >= 0 && bookmarkOf(tc.rowId) != c.rowId) {
        const bool bof = tc.bof, eof = tc.eof;
        tc.rowId = rowOf(c.rowId);
        data_->getRecord(tc, NavigationRequest::Mode::Current);
        tc.bof = bof;
        tc.eof = eof;
    }
    return tc;
}

void DiskTable::copyOut(TableCursor& tc, CursorState& c, bool blobsAsStored)
{
    // Puts the cursor on tc's row and clears bof and eof.
    c.rowId = bookmarkOf(tc.rowId);
    c.bof = c.eof = false;
    readValues(tc, c.record, blobsAsStored);
}

RecordValues DiskTable::valuesOf(TableCursor& tc)
{
    RecordValues out;
    readValues(tc, out);
    return out;
}

void DiskTable::readValues(TableCursor& tc, RecordValues& out, bool blobsAsStored)
{
    const auto& fields = metadata().fields;
    out.resize(fields.size());
    // put reuses an existing string where there is one, and makes one otherwise.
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
        // With blobsAsStored the value the cursor already holds is kept, except that an empty one
        // becomes null.
        if (def.isBlob() && blobsAsStored) {
            if (!out[i] || out[i]->empty())
                out[i].reset();
            continue;
        }
        if (def.isBlob()) {
            // Bytes the engine can expose in place are copied from the view; otherwise the whole
            // BLOB is read.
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
        // Text ends at its first zero byte within the slot; other types give all memorySize bytes.
        put(i, p, text ? strnlen(p, size) : size);
    }
}

void DiskTable::putValue(TableCursor& tc, int field, const FieldValue& value)
{
    const FieldDef& def = metadata().fields[static_cast<std::size_t>(field)];
    if (def.isBlob()) {
        // A null BLOB is written as zero bytes.
        const std::string_view bytes = value ? std::string_view(*value) : std::string_view();
        data_->writeBlob(tc, field, std::as_bytes(std::span(bytes.data(), bytes.size())));
        return;
    }
    auto* p = tc.record.data() + data_->layout().memoryOffset(field);
    const auto size = static_cast<std::size_t>(def.memorySize());
    // The slot is zeroed first, so shorter text leaves zeros after it and a null field keeps no
    // old bytes.
    std::memset(p, 0, size);
    if (!value) {
        RecordLayout::setNull(tc.record, field, true);
        return;
    }
    const bool text = def.baseType == base_type::Char || def.baseType == base_type::String;
    // Text copies at most size - 1 bytes, leaving the last byte zero: with memorySize 5, "abcdefg"
    // is stored as "abcd". Other types copy at most the slot size.
    std::memcpy(p, value->data(), std::min(value->size(), text ? size - 1 : size));
    RecordLayout::setNull(tc.record, field, false);
}

} // namespace engine
