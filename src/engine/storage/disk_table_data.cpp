/*
 * Joins a table's record manager, BLOB manager and B-tree record indexes into the operations that
 * cursors call. A cursor moves in physical order when it has no active index, otherwise in the
 * order of that index. Each read goes first into a spare buffer and is swapped into the cursor
 * only when it succeeds, and the cursor's index position is cached together with the update count
 * and generation that make it valid. Insert, update and delete each check the stored copy or the
 * constraints before they change any page. They then write BLOBs, the record and the index entries
 * in a fixed order, save the header, and commit outside a transaction, rolling the session back on
 * failure. Changes of structure go through changeStructure(), which saves the metadata and
 * commits, or else rolls back and rethrows.
 */
#include "engine/storage/disk_table_data.h"

#include <algorithm>
#include <cstring>

#include "engine/core/engine_error.h"
#include "engine/core/name_compare.h"
#include "engine/storage/autoinc.h"
#include "engine/storage/blob_field_stream.h"
#include "engine/storage/constraint_checker.h"
#include "engine/storage/key_value_compare.h"
#include "engine/storage/record_manager_source.h"
#include "engine/storage/storage_error_codes.h"

namespace engine {

namespace {

using Mode = NavigationRequest::Mode;

// A record as constraint checks see it: values of the memory record, key searches through
// the table's indexes.
class RecordSubject : public ConstraintSubject {
public:
    using KeyTest = std::function<bool(const IndexDef&)>;

    // The key test is given as a callback, so that uniqueness checks can reach the table's indexes
    // and pages from inside the constraint checker.
    RecordSubject(const TableMetadata& meta, const RecordLayout& layout,
                  std::span<const std::byte> record, KeyTest keyExists)
        : meta_(meta), layout_(layout), record_(record), keyExists_(std::move(keyExists))
    {
    }

    bool isNull(const FieldDef& f) const override { return RecordLayout::isNull(record_, position(f)); }

    // A NULL field gives an empty Variant; any other field gives a copy of its bytes in the memory
    // record, typed by the field's base type.
    Variant value(const FieldDef& f) const override
    {
        const std::int32_t i = position(f);
        if (RecordLayout::isNull(record_, i))
            return Variant();
        const auto bytes = record_.subspan(static_cast<std::size_t>(layout_.memoryOffset(i)),
                                           static_cast<std::size_t>(f.memorySize()));
        return Variant(f.baseType, std::vector<std::byte>(bytes.begin(), bytes.end()));
    }

    bool keyExists(const IndexDef& index) const override { return keyExists_(index); }

private:
    // Fields are found by name on every call, so a field whose name is missing from the list gets
    // no position.
    std::int32_t position(const FieldDef& f) const { return meta_.fields.indexOf(f.name); }

    const TableMetadata& meta_;
    const RecordLayout& layout_;
    std::span<const std::byte> record_;
    KeyTest keyExists_;
};

// True when the full keys of two records differ byte for byte (so the entry must move).
bool keyChanged(const BTreeRecordIndex& idx, std::span<const std::byte> a, std::span<const std::byte> b)
{
    // Both full keys are built into buffers of the index's full key size and compared byte for
    // byte. An update that changes only fields outside the index gives equal keys, and its entry
    // stays where it is.
    std::vector<std::byte> x(idx.keys().fullKeySize());
    std::vector<std::byte> y(x.size());
    idx.keys().buildFullKey(a, x);
    idx.keys().buildFullKey(b, y);
    return x != y;
}

} // namespace

DiskTableData::DiskTableData(std::string name, std::int32_t tableId, TableMetadata meta,
                             TableFiles& files, std::int32_t pageDataSize)
    : name_(std::move(name)), tableId_(tableId), meta_(std::move(meta)), files_(files)
{
    // The layout is built first because both managers keep a reference to it for their whole life.
    layout_ = std::make_unique<RecordLayout>(meta_.fields);
    records_ = std::make_unique<DiskRecordManager>(*layout_, pageDataSize, tableId_, meta_.recordPageIndexRoot);
    blobs_ = std::make_unique<DiskBlobManager>(meta_.fields, *layout_, meta_.blobPageIndexRoot);
    // Each autoinc field starts from its initial value and every other field starts from 0, which
    // is the same reset that emptyTable() does.
    lastAutoinc_.resize(meta_.fields.size());
    for (std::size_t i = 0; i < meta_.fields.size(); ++i)
        lastAutoinc_[i] = meta_.fields[i].isAutoinc() ? meta_.fields[i].autoincInitialValue : 0;
}

DiskTableData::~DiskTableData() = default;

// The address is compared first; a copy of a definition falls back to a lookup by name, and
// callers treat a negative result as not found.
int DiskTableData::indexPosition(const IndexDef& def) const
{
    // The definitions handed round are nearly always the table's own.
    for (std::size_t i = 0; i < meta_.indexes.size(); ++i)
        if (&meta_.indexes[i] == &def)
            return static_cast<int>(i);
    return meta_.indexes.indexOf(def.name);
}

BTreeRecordIndex DiskTableData::index(PageStore& pages, std::size_t i, RecordSource* source)
{
    // A new index view is built on each use from the current definition; `source` lets the index
    // read the records its entries point at.
    return BTreeRecordIndex(pages, meta_.fields, meta_.indexes[i], source);
}

void DiskTableData::createStructures(std::int32_t sessionId)
{
    // BLOB block sizes are checked before any page is created, so a bad field definition leaves
    // nothing behind.
    PageStore& pages = files_.pages(sessionId);
    for (const auto& f : meta_.fields)
        if (f->isBlob() && f->blobBlockSize <= 0)
            throw EngineError(errc::BlobBlockSizeZero, "BLOB block size should be > 0 for field %s", f->name);
    // The new roots are written into meta_ before the metadata is saved, and nothing here commits.
    meta_.recordPageIndexRoot = records_->createPageIndex(pages);
    meta_.blobPageIndexRoot = meta_.hasBlobField() ? blobs_->createPageIndex(pages) : -1;
    RecordManagerSource source(*records_, pages);
    for (std::size_t i = 0; i < meta_.indexes.size(); ++i)
        index(pages, i, &source).create();
    files_.saveHeader(sessionId, header());
    files_.saveMetadata(sessionId, meta_);
}

void DiskTableData::loadHeader(const TableHeader& h)
{
    forgetPositions();
    refreshHeader(h);
}

void DiskTableData::refreshHeader(const TableHeader& h)
{
    // When either counter has moved, the records may have changed, so every cached index position
    // is dropped; loadHeader() drops them in every case.
    if (h.recordCount != records_->recordCount() || h.updateCount != records_->updateCount())
        forgetPositions();
    records_->setCounters(h.recordCount, h.updateCount);
    // Only as many autoinc values are taken as both lists hold, and any further fields keep what
    // they had.
    for (std::size_t i = 0; i < lastAutoinc_.size() && i < h.lastAutoincValues.size(); ++i)
        lastAutoinc_[i] = h.lastAutoincValues[i];
}

TableHeader DiskTableData::header() const
{
    return TableHeader{lastAutoinc_, records_->updateCount(), records_->recordCount()};
}

std::span<std::byte> DiskTableData::spareRecord()
{
    // The one buffer is reused for every read, and because it is resized to the memory record size
    // it can be passed straight to the record manager.
    spare_.resize(static_cast<std::size_t>(layout_->memoryRecordSize()));
    return spare_;
}

void DiskTableData::takeSpareRecord(TableCursor& c)
{
    // The cursor's BLOB cache items are released without force, so modified values stay. After the
    // swap, the cursor's old buffer becomes the next spare.
    if (!c.record.empty())
        blobs_->releaseRecord(c.record, false);
    std::swap(c.record, spare_);
}

DiskTableData::Result DiskTableData::readInto(TableCursor& c, PageStore& pages, RowId row)
{
    // A failed read leaves the cursor's record, RowID and flags untouched.
    NavigationRequest q{.mode = Mode::Current, .rowId = row, .record = spareRecord()};
    const Result r = records_->get(pages, q);
    if (r != Result::Found)
        return r;
    takeSpareRecord(c);
    c.rowId = row;
    c.bof = c.eof = false;
    return Result::Found;
}

DiskTableData::Result DiskTableData::readEntry(TableCursor& c, PageStore& pages, BTreeRecordIndex& idx,
                                               const KeyPath& path)
{
    const RowId row = idx.rowIdAt(path);
    const Result r = readInto(c, pages, row);
    if (r == Result::Found)
        c.position = IndexPositionCache{idx.definition().objectId, row, records_->updateCount(), generation_, path};
    return r;
}

std::optional<KeyPath> DiskTableData::cachedPosition(const TableCursor& c, const BTreeRecordIndex& idx) const
{
    const auto& p = c.position;
    // Any record change moves UpdateCount, and forgetPositions() is used on rollback and on header
    // reloads, so a path found before either is never reused.
    if (!p || p->indexId != idx.definition().objectId || p->rowId != c.rowId ||
        p->updateCount != records_->updateCount() || p->generation != generation_)
        return std::nullopt;
    return p->path;
}

DiskTableData::Result DiskTableData::getRecord(TableCursor& c, Mode mode)
{
    PageStore& pages = pagesOf(c);
    // Current rereads the cursor's RowID whatever the bof and eof flags say.
    if (mode == Mode::Current)
        return readInto(c, pages, c.rowId);
    if (records_->recordCount() == 0)
        return Result::Eof;
    if (c.activeIndex < 0) {
        // The cursor's flags go into the request, so the record manager decides between first,
        // last, next and prior.
        NavigationRequest q{.mode = mode, .rowId = c.rowId, .record = spareRecord(), .bof = c.bof, .eof = c.eof};
        const Result r = records_->get(pages, q);
        if (r == Result::Found) {
            takeSpareRecord(c);
            c.rowId = q.rowId;
            c.bof = c.eof = false;
        } else if (r == Result::Bof) {
            c.bof = true;
        } else if (r == Result::Eof) {
            c.eof = true;
        }
        return r;
    }
    RecordManagerSource source(*records_, pages);
    BTreeRecordIndex idx = index(pages, static_cast<std::size_t>(c.activeIndex), &source);
    const bool forward = mode == Mode::Next;
    std::optional<KeyPath> path;
    // At bof only Next moves, starting from the index's first entry; at eof only Prior moves,
    // starting from its last entry.
    if (c.bof) {
        if (!forward)
            return Result::Bof;
        path = idx.first();
    } else if (c.eof) {
        if (forward)
            return Result::Eof;
        path = idx.last();
    } else {
        const std::span<std::byte> probe = spareRecord();
        // The current record is read again to get its key. The cached path is tried first and a
        // search by key and RowID is the fallback; a record missing from the index gives NotFound.
        NavigationRequest q{.mode = Mode::Current, .rowId = c.rowId, .record = probe};
        if (records_->get(pages, q) == Result::Found) {
            path = cachedPosition(c, idx);
            if (!path)
                path = idx.findEntry(probe, c.rowId);
            if (!path)
                return Result::NotFound;
            // Stepping past either end leaves no path, and this is reported as Eof or Bof below.
            if (!(forward ? idx.next(*path) : idx.prior(*path)))
                path.reset();
        } else {
            // The record went away: continue from the key still in the cursor's buffer.
            SearchKey key = idx.searchKey(c.record);
            // The seek is strict (Greater when moving forward, Less when moving back), so the
            // entry that was just left is not found again.
            path = idx.seek(key, forward ? SeekCondition::Greater : SeekCondition::Less,
                            forward ? SeekDirection::Forward : SeekDirection::Backward);
        }
    }
    if (!path) {
        (forward ? c.eof : c.bof) = true;
        return forward ? Result::Eof : Result::Bof;
    }
    return readEntry(c, pages, idx, *path);
}

std::int64_t DiskTableData::recNo(TableCursor& c)
{
    // A cursor at bof or eof, an empty table or a cursor without a row (negative page number)
    // gives −1 and no page is read.
    if (c.bof || c.eof || records_->recordCount() == 0 || c.rowId.pageNo < 0)
        return -1;
    PageStore& pages = pagesOf(c);
    if (c.activeIndex < 0)
        return records_->recordNumber(pages, c.rowId);
    RecordManagerSource source(*records_, pages);
    // In index order the number is the position of the cursor's key and RowID within the index.
    return index(pages, static_cast<std::size_t>(c.activeIndex), &source).recNo(c.record, c.rowId);
}

void DiskTableData::setRecNo(TableCursor& c, std::int64_t n)
{
    const std::int64_t count = records_->recordCount();
    if (count == 0)
        return;
    // The number is pulled into 1..RecordCount; with 10 records, 0 becomes 1 and 25 becomes 10.
    n = std::clamp<std::int64_t>(n, 1, count);
    PageStore& pages = pagesOf(c);
    RowId row;
    if (c.activeIndex < 0) {
        row = records_->rowIdOfNumber(pages, n);
    } else {
        RecordManagerSource source(*records_, pages);
        row = index(pages, static_cast<std::size_t>(c.activeIndex), &source).rowIdOfRecNo(n);
    }
    readInto(c, pages, row);
}

bool DiskTableData::keySearch(TableCursor& c, std::span<const std::byte> keyRecord, int keyFields,
                              SeekCondition condition)
{
    // Key searches need an index order, so a cursor without an active index throws before anything
    // is read.
    if (c.activeIndex < 0)
        throw EngineError(errc::NoActiveIndexForSearch,
                          "No active index is set for Key search. Set Table.IndexName to the index on "
                          "search fields.");
    if (records_->recordCount() == 0)
        return false;
    PageStore& pages = pagesOf(c);
    RecordManagerSource source(*records_, pages);
    BTreeRecordIndex idx = index(pages, static_cast<std::size_t>(c.activeIndex), &source);
    // Only the first `keyFields` fields of the index make up the key. For example, with an index
    // on (A, B) and a keyFields of 1, the seek matches on A alone.
    SearchKey key = idx.searchKey(keyRecord, keyFields);
    const auto path = idx.seek(key, condition, SeekDirection::Forward);
    if (!path)
        return false;
    return readEntry(c, pages, idx, *path) == Result::Found;
}

bool DiskTableData::sameStored(std::span<const std::byte> a, std::span<const std::byte> b) const
{
    // Both records are turned into their stored form and compared byte for byte, so only what
    // toStored() keeps counts toward the comparison.
    std::vector<std::byte> x(static_cast<std::size_t>(layout_->diskRecordSize()));
    std::vector<std::byte> y(x.size());
    layout_->toStored(a, x);
    layout_->toStored(b, y);
    return x == y;
}

int DiskTableData::beginEdit(TableCursor& c)
{
    PageStore& pages = pagesOf(c);
    std::vector<std::byte> stored(static_cast<std::size_t>(layout_->memoryRecordSize()));
    NavigationRequest q{.mode = Mode::Current, .rowId = c.rowId, .record = stored};
    // The record is reread from its page. Gone gives UpdateDeleted, changed on disk reloads the
    // cursor and gives UpdateModified, and unchanged gives Done.
    if (records_->get(pages, q) != Result::Found)
        return table_result::UpdateDeleted;
    if (!sameStored(stored, c.record)) {
        readInto(c, pages, c.rowId);
        return table_result::UpdateModified;
    }
    return table_result::Done;
}

void DiskTableData::applyAutoinc(std::span<std::byte> record)
{
    for (std::size_t i = 0; i < meta_.fields.size(); ++i) {
        const FieldDef& f = meta_.fields[i];
        if (!f.isAutoinc())
            continue;
        const auto at = static_cast<std::size_t>(layout_->memoryOffset(static_cast<std::int32_t>(i)));
        const auto width = static_cast<std::size_t>(f.memorySize());
        // A NULL autoinc field receives the next value, written into at most 8 bytes of the field,
        // and is marked not NULL; a value that is given is passed on to noteGivenAutoincValue().
        if (RecordLayout::isNull(record, static_cast<std::int32_t>(i))) {
            const std::int64_t v = nextAutoincValue(f, lastAutoinc_[i]);
            std::memcpy(record.data() + at, &v, std::min<std::size_t>(width, 8));
            RecordLayout::setNull(record, static_cast<std::int32_t>(i), false);
        } else {
            std::uint64_t given = 0;
            // The given value is read into a zeroed 64-bit integer, so a field narrower than 8
            // bytes fills only its low part.
            std::memcpy(&given, record.data() + at, std::min<std::size_t>(width, 8));
            noteGivenAutoincValue(static_cast<std::int64_t>(given), lastAutoinc_[i]);
        }
    }
}

void DiskTableData::checkConstraints(PageStore& pages, std::span<const std::byte> record,
                                     std::span<const std::byte> old,
                                     std::vector<std::optional<KeyPath>>* insertionPaths)
{
    RecordManagerSource source(*records_, pages);
    // The test reaches everything through one reference, so that it is kept without an allocation.
    struct Check {
        DiskTableData& table;
        PageStore& pages;
        RecordManagerSource& source;
        std::span<const std::byte> record;
        std::span<const std::byte> old;
        std::vector<std::optional<KeyPath>>* insertionPaths;
    } check{*this, pages, source, record, old, insertionPaths};
    RecordSubject subject(meta_, *layout_, record, [&check](const IndexDef& def) {
        DiskTableData& t = check.table;
        // The key test gives "no clash" on an empty table, for an index that the table does not
        // have, and for an update that keeps its key; otherwise the index decides whether the key
        // is unique.
        if (t.records_->recordCount() == 0)
            return false;
        const int i = t.indexPosition(def);
        if (i < 0)
            return false;
        BTreeRecordIndex idx = t.index(check.pages, static_cast<std::size_t>(i), &check.source);
        if (!check.old.empty() && !keyChanged(idx, check.old, check.record))
            return false;   // an update that keeps its key
        // For an insert, isUnique() may also record where the key belongs in index i, and insert()
        // then puts the entry there.
        return !idx.isUnique(check.record,
                             check.insertionPaths ? &(*check.insertionPaths)[static_cast<std::size_t>(i)] : nullptr);
    });
    // A failed check comes back as an EngineError, which insert() and update() turn into
    // CheckFailed.
    engine::checkConstraints(meta_, subject);
}

void DiskTableData::rollBack(std::int32_t sessionId)
{
    // Positions are dropped before the rollback, because the pages they point into are about to
    // revert.
    forgetPositions();
    files_.rollback(sessionId);
}

void DiskTableData::finishChange(TableCursor& c)
{
    // After every record change: the header is refreshed in place rather than built anew.
    changedHeader_.lastAutoincValues = lastAutoinc_;
    changedHeader_.updateCount = records_->updateCount();
    changedHeader_.recordCount = records_->recordCount();
    files_.saveHeader(c.sessionId, changedHeader_);
    // Inside a transaction the header is saved but not committed, and the commit is left to
    // whoever ends the transaction.
    if (!c.inTransaction)
        files_.commit(c.sessionId);
}

int DiskTableData::insert(TableCursor& c)
{
    PageStore& pages = pagesOf(c);
    // The record is resized to a full memory record, and std::vector pads a shorter buffer with
    // zero bytes.
    c.record.resize(static_cast<std::size_t>(layout_->memoryRecordSize()));
    // Both lists are members so that an insert allocates neither.
    autoincBefore_ = lastAutoinc_;
    // Where the unique check found each key's place; nothing changes those trees before the
    // entries go in, so they are inserted there without descending again.
    std::vector<std::optional<KeyPath>>& insertionPaths = insertionPaths_;
    insertionPaths.assign(meta_.indexes.size(), std::nullopt);
    try {
        // Autoinc values and constraints are settled before any page changes, so a CheckFailed
        // needs no rollback.
        applyAutoinc(c.record);
        checkConstraints(pages, c.record, {}, &insertionPaths);
    } catch (const EngineError& e) {
        lastAutoinc_ = autoincBefore_;
        c.lastError = e.what();
        return table_result::CheckFailed;
    }
    try {
        // BLOBs are stored first, so the record is written with the references of the new values.
        blobs_->storeModified(pages, c.record);
        const auto row = records_->insert(pages, c.record);
        // A failed record insert is turned into an exception so that the catch below rolls back
        // the BLOB pages already written.
        if (!row)
            throw EngineError(errc::RecordNotFound, "Error adding record");
        RecordManagerSource source(*records_, pages);
        for (std::size_t i = 0; i < meta_.indexes.size(); ++i) {
            BTreeRecordIndex idx = index(pages, i, &source);
            // An entry whose place was found during the unique check goes in there; any other
            // entry is found by descending the tree.
            if (insertionPaths[i])
                idx.insertEntryAt(*insertionPaths[i], c.record, *row);
            else
                idx.insertEntry(c.record, *row);
        }
        c.rowId = *row;
        c.bof = c.eof = false;
        finishChange(c);
    } catch (const EngineError& e) {
        lastAutoinc_ = autoincBefore_;
        c.lastError = e.what();
        rollBack(c.sessionId);
        return table_result::InsertFailed;
    }
    return table_result::Done;
}

int DiskTableData::update(TableCursor& c, std::span<const std::byte> original)
{
    PageStore& pages = pagesOf(c);
    std::vector<std::byte> stored(static_cast<std::size_t>(layout_->memoryRecordSize()));
    NavigationRequest q{.mode = Mode::Current, .rowId = c.rowId, .record = stored};
    // The copy on the page must still match `original`; a record deleted or changed by someone
    // else gives UpdateDeleted or UpdateModified before anything is written.
    if (records_->get(pages, q) != Result::Found)
        return table_result::UpdateDeleted;
    if (!sameStored(stored, original))
        return table_result::UpdateModified;
    try {
        // Passing the stored record as `old` lets an update that keeps its unique key pass the
        // check.
        checkConstraints(pages, c.record, stored);
    } catch (const EngineError& e) {
        c.lastError = e.what();
        return table_result::CheckFailed;
    }
    try {
        RecordManagerSource source(*records_, pages);
        std::vector<std::size_t> moved;
        for (std::size_t i = 0; i < meta_.indexes.size(); ++i) {
            BTreeRecordIndex idx = index(pages, i, &source);
            // Only indexes whose key changed lose their entry, and the entry is deleted before the
            // record is rewritten because it is found through the stored key. For example,
            // changing only the price leaves an index on name alone.
            if (keyChanged(idx, stored, c.record)) {
                idx.deleteEntry(stored, c.rowId);
                moved.push_back(i);
            }
        }
        // BLOBs are written before the record so that the record holds their new references, and
        // the moved entries are inserted again after it.
        blobs_->storeModified(pages, c.record);
        if (!records_->update(pages, c.record, c.rowId)) {
            rollBack(c.sessionId);
            return table_result::UpdateFailed;
        }
        for (std::size_t i : moved)
            index(pages, i, &source).insertEntry(c.record, c.rowId);
        finishChange(c);
    } catch (const EngineError& e) {
        c.lastError = e.what();
        rollBack(c.sessionId);
        return table_result::UpdateFailed;
    }
    return table_result::Done;
}

int DiskTableData::remove(TableCursor& c)
{
    PageStore& pages = pagesOf(c);
    std::vector<std::byte> stored(static_cast<std::size_t>(layout_->memoryRecordSize()));
    NavigationRequest q{.mode = Mode::Current, .rowId = c.rowId, .record = stored};
    // The same guard as in update(), checked against the cursor's own record.
    if (records_->get(pages, q) != Result::Found)
        return table_result::DeleteDeleted;
    if (!sameStored(stored, c.record))
        return table_result::DeleteModified;
    // The record that will be current afterwards: the next in order, else the prior one.
    TableCursor probe{.sessionId = c.sessionId, .activeIndex = c.activeIndex, .rowId = c.rowId,
                      .bof = false, .eof = false, .record = c.record};
    std::optional<RowId> after;
    if (getRecord(probe, Mode::Next) == Result::Found) {
        after = probe.rowId;
    } else {
        // A Next that failed may have set eof, which would make Prior jump to the last record, so
        // the probe is reset first.
        probe.eof = false;
        probe.rowId = c.rowId;
        probe.record = c.record;
        if (getRecord(probe, Mode::Prior) == Result::Found)
            after = probe.rowId;
    }
    // The probe's reads may have attached BLOB cache items, which are released without force.
    if (!probe.record.empty())
        blobs_->releaseRecord(probe.record, false);
    try {
        // The cursor's values are released with force, because modified values of a deleted record
        // are no longer needed.
        blobs_->releaseRecord(c.record, true);
        // The stored values are deleted through the copy read from the page, whose references are
        // the ones on disk.
        blobs_->deleteValues(pages, stored);
        RecordManagerSource source(*records_, pages);
        for (std::size_t i = 0; i < meta_.indexes.size(); ++i)
            index(pages, i, &source).deleteEntry(stored, c.rowId);
        if (!records_->remove(pages, c.rowId)) {
            rollBack(c.sessionId);
            return table_result::DeleteFailed;
        }
        finishChange(c);
    } catch (const EngineError& e) {
        c.lastError = e.what();
        rollBack(c.sessionId);
        return table_result::DeleteFailed;
    }
    // A fresh record replaces the buffer whose BLOB items were just released, and the cursor then
    // moves to the neighbour found earlier or, when there is none or it cannot be read, to bof.
    c.record = layout_->newRecord();
    if (after && readInto(c, pages, *after) == Result::Found)
        return table_result::Done;
    c.rowId = RowId{};
    c.bof = true;
    c.eof = false;
    return table_result::Done;
}

template <class Change>
void DiskTableData::changeStructure(std::int32_t sessionId, Change change)
{
    // Cached positions are dropped before the change; on any exception the session is rolled back
    // and the exception is passed on.
    forgetPositions();
    try {
        change(files_.pages(sessionId));
        files_.saveHeader(sessionId, header());
        files_.saveMetadata(sessionId, meta_);
        files_.commit(sessionId);
    } catch (...) {
        rollBack(sessionId);
        throw;
    }
}

void DiskTableData::emptyTable(std::int32_t sessionId)
{
    changeStructure(sessionId, [&](PageStore& pages) {
        RecordManagerSource source(*records_, pages);
        // Index entries are emptied first. The BLOB values are freed before the records because
        // BLOB freeAll() walks the records to find them.
        for (std::size_t i = 0; i < meta_.indexes.size(); ++i)
            index(pages, i, &source).empty();
        blobs_->freeAll(pages, *records_);
        records_->freeAll(pages);
        for (std::size_t i = 0; i < meta_.fields.size(); ++i)
            lastAutoinc_[i] = meta_.fields[i].isAutoinc() ? meta_.fields[i].autoincInitialValue : 0;
    });
}

void DiskTableData::dropStructures(std::int32_t sessionId)
{
    // Nothing here saves the header or metadata or commits. The records are dropped last because
    // the BLOB drop walks them.
    PageStore& pages = files_.pages(sessionId);
    RecordManagerSource source(*records_, pages);
    for (std::size_t i = 0; i < meta_.indexes.size(); ++i)
        index(pages, i, &source).drop();
    if (meta_.blobPageIndexRoot >= 0)
        blobs_->dropAll(pages, *records_);
    records_->drop(pages);
}

void DiskTableData::renameField(std::int32_t sessionId, const std::string& oldName, const std::string& newName)
{
    FieldDef* f = meta_.fields.find(oldName);
    // Both name checks run before changeStructure(), so a refused rename changes nothing. Renaming
    // a field to a name it already matches is allowed.
    if (!f)
        throw EngineError(errc::ConstraintFieldNotFound, "Field '%s' not found", oldName);
    if (const FieldDef* other = meta_.fields.find(newName); other && other != f)
        throw EngineError(errc::DuplicateName, "Cannot rename field '%s'. Field '%s' already exists", oldName, newName);
    // The old name is copied out because f->name is overwritten inside the change.
    const std::string previous = f->name;
    changeStructure(sessionId, [&](PageStore&) {
        f->name = newName;
        for (const auto& i : meta_.indexes)
            for (auto& col : i->columns)
                if (namesEqual(col.fieldName, previous))
                    col.fieldName = newName;
        // A constraint target is renamed only when both its name and its object ID match the
        // field; the columns of unique constraints are matched by ID alone.
        for (const auto& c : meta_.constraints) {
            if (namesEqual(c->target.name, previous) && c->target.id == f->objectId)
                c->target.name = newName;
            if (auto* u = dynamic_cast<ConstraintDefUnique*>(c.get()))
                for (auto& col : u->columns)
                    if (col.id == f->objectId)
                        col.name = newName;
        }
    });
}

void DiskTableData::addIndex(std::int32_t sessionId, IndexDef def, const ObjectIdSource& nextObjectId)
{
    // A name already used by another index is refused before anything changes.
    if (meta_.indexes.find(def.name))
        throw EngineError(errc::DuplicateName, "Duplicate field name %s", def.name);
    changeStructure(sessionId, [&](PageStore& pages) {
        IndexDef& added = meta_.indexes.add(std::make_unique<IndexDef>(std::move(def)));
        const auto position = meta_.indexes.size() - 1;
        RecordManagerSource source(*records_, pages);
        BTreeRecordIndex idx = index(pages, position, &source);
        // The new tree is created empty and then filled with one entry for each record, walked in
        // physical order from bof.
        idx.create();
        std::vector<std::byte> record(static_cast<std::size_t>(layout_->memoryRecordSize()));
        NavigationRequest q{.mode = Mode::Next, .record = record, .bof = true};
        while (records_->get(pages, q) == Result::Found) {
            idx.insertEntry(record, q.rowId);
            q.mode = Mode::Next;
        }
        // Only a unique or primary index that is not temporary gets a matching constraint, which
        // takes a fresh object ID.
        if (!added.temporary && (added.unique || added.primary))
            addIndexConstraint(meta_, added, nextObjectId(), name_, tableId_);
    });
}

void DiskTableData::dropIndex(std::int32_t sessionId, const std::string& name)
{
    // The position is looked up before the change and used both for the constraint search and for
    // the removal.
    const int position = meta_.indexes.indexOf(name);
    if (position < 0)
        throw EngineError(errc::ConstraintIndexNotFound, "Index '%s' not found", name);
    changeStructure(sessionId, [&](PageStore& pages) {
        const ObjectId id = meta_.indexes[static_cast<std::size_t>(position)].objectId;
        // At most one unique constraint is removed: the first one whose target is this index's
        // object ID.
        for (std::size_t i = 0; i < meta_.constraints.size(); ++i)
            if (dynamic_cast<const ConstraintDefUnique*>(&meta_.constraints[i]) && meta_.constraints[i].target.id == id) {
                meta_.constraints.removeAt(i);
                break;
            }
        RecordManagerSource source(*records_, pages);
        index(pages, static_cast<std::size_t>(position), &source).drop();
        // The index's pages are dropped before its definition is removed from the list.
        meta_.indexes.removeAt(static_cast<std::size_t>(position));
    });
}

std::optional<std::span<const std::byte>> DiskTableData::blobBytes(TableCursor& c, std::int32_t field)
{
    // An uncompressed value is its stored bytes: no stream is needed to read it whole. A
    // damaged size goes the stream's way, which reports it.
    const FieldDef& def = meta_.fields[static_cast<std::size_t>(field)];
    // nullopt tells the caller to use a stream: for a compressed value, for a block size that is
    // not positive, and for a size that does not fit the bytes held.
    if (def.blobCompressionAlgorithm != 0 || def.blobBlockSize <= 0)
        return std::nullopt;
    const BlobCacheItem* item = blobs_->readValue(pagesOf(c), c.record, field);
    // A NULL field reads as an empty span, not as nullopt.
    if (!item)
        return std::span<const std::byte>();
    const StoredBlob& v = item->value;
    if (v.size < 0 || v.size > static_cast<std::int64_t>(v.bytes.size()))
        return std::nullopt;
    return std::span(v.bytes).first(static_cast<std::size_t>(v.size));
}

std::vector<std::byte> DiskTableData::readBlob(TableCursor& c, std::int32_t field)
{
    if (const auto bytes = blobBytes(c, field))
        return {bytes->begin(), bytes->end()};
    // Other values are read through a stream, in a loop until the buffer is full or a read returns
    // nothing. The result is cut to the bytes actually read.
    auto stream = blobs_->openStream(pagesOf(c), c.record, field);
    std::vector<std::byte> out(static_cast<std::size_t>(stream->size()));
    stream->seek(0);
    std::size_t done = 0;
    while (done < out.size()) {
        const std::size_t n = stream->read(std::span(out).subspan(done));
        if (n == 0)
            break;
        done += n;
    }
    out.resize(done);
    return out;
}

void DiskTableData::writeBlob(TableCursor& c, std::int32_t field, std::span<const std::byte> value)
{
    const FieldDef& def = meta_.fields[static_cast<std::size_t>(field)];
    // An uncompressed value is handed over as it is, and by setValue() an empty value makes the
    // field NULL. For example, 0 bytes gives a NULL field, while 5 bytes gives a value of size 5.
    if (def.blobCompressionAlgorithm == 0 && def.blobBlockSize > 0) {
        // An uncompressed value is stored as it is, in no blocks: what its stream would hold.
        StoredBlob raw;
        raw.size = static_cast<std::int64_t>(value.size());
        raw.bytes.assign(value.begin(), value.end());
        blobs_->setValue(c.record, field, std::move(raw));
        return;
    }
    BlobFieldStream stream(def);
    // An empty value sets the stream's size to 0 instead of writing to it.
    if (!value.empty())
        stream.write(value);
    else
        stream.setSize(0);
    blobs_->setValue(c.record, field, stream);
}

void DiskTableData::releaseRecord(TableCursor& c, bool force)
{
    // A cursor without a record buffer has nothing to release.
    if (!c.record.empty())
        blobs_->releaseRecord(c.record, force);
}

// --- Locate --------------------------------------------------------------------------------------

bool DiskTableData::sameValue(TableCursor& a, TableCursor& b, std::int32_t field)
{
    const bool nullA = RecordLayout::isNull(a.record, field);
    const bool nullB = RecordLayout::isNull(b.record, field);
    // Two NULL fields count as equal, and a NULL field against a value counts as different.
    if (nullA || nullB)
        return nullA == nullB;
    const FieldDef& def = meta_.fields[static_cast<std::size_t>(field)];
    // BLOB fields are compared by reading both values in full.
    if (def.isBlob())
        return readBlob(a, field) == readBlob(b, field);
    const auto at = static_cast<std::size_t>(layout_->memoryOffset(field));
    const auto size = static_cast<std::size_t>(def.memorySize());
    return compareKeyValues(def.baseType, std::span(a.record).subspan(at, size),
                            std::span(b.record).subspan(at, size), false, false) == 0;
}

bool DiskTableData::locate(TableCursor& c, std::span<const std::int32_t> fields, TableCursor& search)
{
    // With no fields or an empty table, nothing is searched.
    if (fields.empty() || records_->recordCount() == 0)
        return false;
    PageStore& pages = pagesOf(c);
    // An index whose leading fields are the search fields gives an exact seek on them. Only the
    // first entry found is read, whatever its position in the table.
    if (const int i = meta_.indexLeadingWith(fields); i >= 0) {
        RecordManagerSource source(*records_, pages);
        BTreeRecordIndex idx = index(pages, static_cast<std::size_t>(i), &source);
        SearchKey key = idx.searchKey(search.record, static_cast<int>(fields.size()));
        const auto path = idx.seek(key, SeekCondition::Equal, SeekDirection::Forward);
        return path && readInto(c, pages, idx.rowIdAt(*path)) == Result::Found;
    }
    // Otherwise every record is read in physical order into a probe cursor and compared field by
    // field, and the first record that matches becomes current.
    TableCursor probe{.sessionId = c.sessionId};
    probe.record.resize(static_cast<std::size_t>(layout_->memoryRecordSize()));
    NavigationRequest q{.mode = Mode::Next, .record = probe.record, .bof = true};
    while (records_->get(pages, q) == Result::Found) {
        bool match = false;
        try {
            // The probe's BLOB cache items are released after each record, and also when a
            // comparison throws, so that none stay attached.
            match = std::all_of(fields.begin(), fields.end(), [&](std::int32_t f) { return sameValue(probe, search, f); });
        } catch (...) {
            releaseRecord(probe, false);
            throw;
        }
        releaseRecord(probe, false);
        if (match)
            return readInto(c, pages, q.rowId) == Result::Found;
        q.mode = Mode::Next;
    }
    return false;
}

} // namespace engine
