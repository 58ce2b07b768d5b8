#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/storage/btree_record_index.h"
#include "engine/storage/disk_blob_manager.h"
#include "engine/storage/disk_record_manager.h"
#include "engine/storage/key_path.h"
#include "engine/storage/page_store.h"
#include "engine/storage/record_layout.h"
#include "engine/storage/row_id.h"
#include "engine/storage/seek_condition.h"
#include "engine/storage/table_definition_builder.h"
#include "engine/storage/table_header.h"
#include "engine/storage/table_metadata.h"

namespace engine {

// Where the last record a cursor reached through an index sits in that index, so that the
// next step in index order starts from there instead of searching the tree again. It holds
// only while the index is as it was: the table's UpdateCount (every record change moves it)
// and its generation (emptying, index changes, rollbacks and header reloads move it) must be
// those it was taken at.
struct IndexPositionCache {
    ObjectId indexId = -1;
    RowId rowId;
    std::int64_t updateCount = -1;
    std::uint64_t generation = 0;
    KeyPath path;
};

// What a cursor keeps in the table between calls: session, order, position and the current
// record in memory form (BLOB fields holding their references and cache handles).
struct TableCursor {
    std::int32_t sessionId = 0;
    bool inTransaction = false;
    int activeIndex = -1;              // position in the index list; -1 = physical order
    RowId rowId;
    bool bof = true;
    bool eof = false;
    std::vector<std::byte> record;
    std::string lastError;             // message of the check that refused the last change
    std::optional<IndexPositionCache> position;
};

// Where a table's pages, definitions and counters live and how its changes become durable:
// the database's page cache, the table's metadata and MostUpdated files, session commits.
class TableFiles {
public:
    virtual ~TableFiles() = default;
    virtual PageStore& pages(std::int32_t sessionId) = 0;
    virtual void saveHeader(std::int32_t sessionId, const TableHeader& header) = 0;
    virtual void saveMetadata(std::int32_t sessionId, const TableMetadata& meta) = 0;
    virtual void commit(std::int32_t sessionId) = 0;
    virtual void rollback(std::int32_t sessionId) = 0;
};

// Result codes of record changes.
namespace table_result {
inline constexpr int Done = 0, InsertFailed = -1, UpdateFailed = -2, DeleteFailed = -3,
                     UpdateModified = -4, DeleteModified = -5, UpdateDeleted = -6,
                     DeleteDeleted = -7, CheckFailed = -8;
}

// The storage of one open table: records, BLOBs and indexes composed in the order that keeps
// them consistent, with constraints and autoinc values applied, every change ending with the
// table header written and, outside a transaction, the session's pages committed (a failed
// change is rolled back). Record changes report result codes; reads report navigation
// results. Single-user: the caller serialises all calls.
class DiskTableData {
public:
    using Result = NavigationRequest::Result;

    DiskTableData(std::string name, std::int32_t tableId, TableMetadata meta, TableFiles& files,
                  std::int32_t pageDataSize);
    ~DiskTableData();

    const std::string& name() const { return name_; }
    std::int32_t tableId() const { return tableId_; }
    const TableMetadata& metadata() const { return meta_; }
    const RecordLayout& layout() const { return *layout_; }
    std::vector<std::byte> newRecord() const { return layout_->newRecord(); }

    // Creates the structures of a new table in `sessionId`'s pages: the record page index, the
    // BLOB page index when a BLOB field exists, every index; writes header and metadata.
    void createStructures(std::int32_t sessionId);
    // Takes the counters of the stored header; cursors' index positions no longer hold.
    void loadHeader(const TableHeader& header);
    // Takes the counters of the header as another process may have left it (multi-user, before
    // every operation); index positions are kept while the record and change counts are the
    // ones in memory, since every stored change moves the change count.
    void refreshHeader(const TableHeader& header);
    TableHeader header() const;

    std::int64_t recordCount() const { return records_->recordCount(); }

    // Mode Current reads the record at c.rowId; Next and Prior move in the active index
    // (starting from c.position when it still holds) or in physical order.
    Result getRecord(TableCursor& c, NavigationRequest::Mode mode);
    // 1-based position in the cursor's order; -1 without a current record.
    std::int64_t recNo(TableCursor& c);
    void setRecNo(TableCursor& c, std::int64_t n);
    // The first record (in the active index) whose key on the first `keyFields` columns of
    // `keyRecord` satisfies `condition`; moves `c` there. Throws when no index is active.
    bool keySearch(TableCursor& c, std::span<const std::byte> keyRecord, int keyFields,
                   SeekCondition condition);
    // The first record whose fields at positions `fields` equal those of `search`'s record,
    // through the first index whose leading columns are exactly those fields (compared as that
    // index compares; the first in its order), else by a scan in physical order (texts compared
    // case-sensitively, BLOBs byte for byte). Moves `c` there as keySearch does; false, `c`
    // unchanged, when none matches or `fields` is empty.
    bool locate(TableCursor& c, std::span<const std::int32_t> fields, TableCursor& search);

    // Checks that the cursor's record is still as it read it: UpdateDeleted / UpdateModified
    // (the buffer then holds the stored record again) or Done.
    int beginEdit(TableCursor& c);
    int insert(TableCursor& c);
    int update(TableCursor& c, std::span<const std::byte> original);
    int remove(TableCursor& c);

    // --- changes of the whole table (each commits `sessionId`, or rolls it back and rethrows) ---
    // Removes every record, BLOB and index entry; autoinc counters start again.
    void emptyTable(std::int32_t sessionId);
    // Frees every page of the table's records, BLOBs and indexes (the caller then deletes the
    // table's files and catalogue entry and commits).
    void dropStructures(std::int32_t sessionId);
    // Throws "Field '%s' not found" and "Cannot rename field '%s'. Field '%s' already exists".
    void renameField(std::int32_t sessionId, const std::string& oldName, const std::string& newName);
    // Adds `index` (its ObjectID already drawn), fills it from the records and adds its unique
    // or primary-key constraint.
    void addIndex(std::int32_t sessionId, IndexDef index, const ObjectIdSource& nextObjectId);
    // Removes the index called `name` with the first constraint that refers to it.
    // Throws "Index '%s' not found".
    void dropIndex(std::int32_t sessionId, const std::string& name);

    // BLOB field values of the cursor's record.
    std::vector<std::byte> readBlob(TableCursor& c, std::int32_t field);
    // The value of an uncompressed BLOB field as the cursor's record holds it in memory (empty
    // for NULL), without a copy: valid until the record is released or the value replaced.
    // nullopt for a value that must be decoded first (readBlob does).
    std::optional<std::span<const std::byte>> blobBytes(TableCursor& c, std::int32_t field);
    void writeBlob(TableCursor& c, std::int32_t field, std::span<const std::byte> value);
    // Gives back the BLOB values the cursor's record holds (modified ones too with `force`).
    void releaseRecord(TableCursor& c, bool force);

private:
    PageStore& pagesOf(const TableCursor& c) { return files_.pages(c.sessionId); }
    BTreeRecordIndex index(PageStore& pages, std::size_t i, RecordSource* source);
    // Position of `def` in the index list (found by name when it is not one of the list's own
    // definitions); -1 when there is none.
    int indexPosition(const IndexDef& def) const;
    // A record buffer to read into, reused from call to call.
    std::span<std::byte> spareRecord();
    // Makes the spare buffer c's record (releasing the previous record's BLOB values); the old
    // buffer becomes the spare.
    void takeSpareRecord(TableCursor& c);
    // Reads the record at `row` into `c` (releasing the previous record's BLOB values).
    Result readInto(TableCursor& c, PageStore& pages, RowId row);
    // Reads the record of the index entry at `path` into `c` and remembers the position.
    Result readEntry(TableCursor& c, PageStore& pages, BTreeRecordIndex& idx, const KeyPath& path);
    // The path of c's current record in `idx` when c.position still holds for it.
    std::optional<KeyPath> cachedPosition(const TableCursor& c, const BTreeRecordIndex& idx) const;
    // Cursors' index positions, and what the BLOB storage learnt about room, no longer hold (the
    // pages changed other than by this table's record changes).
    void forgetPositions()
    {
        ++generation_;
        if (records_)
            records_->forgetRoom();
        if (blobs_)
            blobs_->forgetRoom();
    }
    bool sameStored(std::span<const std::byte> a, std::span<const std::byte> b) const;
    // Whether field `field` holds equal values in the records of `a` and `b`.
    bool sameValue(TableCursor& a, TableCursor& b, std::int32_t field);
    void applyAutoinc(std::span<std::byte> record);
    // Throws the first failed constraint's error. `old` is the stored record of an update, empty
    // for an insert. `insertionPaths` (one per index, when given) receives where the record's
    // entry goes in each unique index the check looked the key up in.
    void checkConstraints(PageStore& pages, std::span<const std::byte> record, std::span<const std::byte> old,
                          std::vector<std::optional<KeyPath>>* insertionPaths = nullptr);
    void finishChange(TableCursor& c);
    // Drops the session's uncommitted pages.
    void rollBack(std::int32_t sessionId);
    // Runs `change` in `sessionId`, then saves header and metadata and commits; rolls back and
    // rethrows on failure.
    template <class Change>
    void changeStructure(std::int32_t sessionId, Change change);

    std::string name_;
    std::int32_t tableId_;
    TableMetadata meta_;
    TableFiles& files_;
    std::unique_ptr<RecordLayout> layout_;
    std::unique_ptr<DiskRecordManager> records_;
    std::unique_ptr<DiskBlobManager> blobs_;
    std::vector<std::int64_t> lastAutoinc_;
    std::vector<std::int64_t> autoincBefore_;                  // insert's scratch: counters to restore
    TableHeader changedHeader_;                                // finishChange's scratch
    std::vector<std::optional<KeyPath>> insertionPaths_;       // insert's scratch: where keys go
    std::uint64_t generation_ = 0;
    std::vector<std::byte> spare_;
};

} // namespace engine
