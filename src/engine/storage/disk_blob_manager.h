#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "engine/storage/blob_cache.h"
#include "engine/storage/blob_field_stream.h"
#include "engine/storage/blob_reference.h"
#include "engine/storage/disk_record_manager.h"
#include "engine/storage/field_def.h"
#include "engine/storage/page_index_room_memo.h"
#include "engine/storage/page_store.h"
#include "engine/storage/record_layout.h"

namespace engine {

// The BLOB values of one table as its cursors see them. A BLOB field of a record buffer holds
// the 6-byte reference of the stored value and the 4-byte handle of the cache item with the
// value in memory (BlobCache). The manager loads stored values into the cache, takes new
// values into it, writes modified values to the pages before their record is stored, and
// deletes stored values with their records. It also keeps the root of the table's BLOB page
// index (−1 for a table without BLOB fields).
//
// Record buffers passed in are memory records of the table's layout; `field` is a field's
// position in the field list and must be a BLOB field. Operations that touch pages take the
// session's pages; failures of the page layer pass through. The table layer serialises calls.
class DiskBlobManager {
public:
    // `fields` and `layout` belong to the table and must outlive the manager.
    DiskBlobManager(const FieldDefs& fields, const RecordLayout& layout, std::int32_t pageIndexRoot);

    std::int32_t pageIndexRoot() const { return pageIndexRoot_; }
    void setPageIndexRoot(std::int32_t root)
    {
        room_.forget();
        pageIndexRoot_ = root;
    }
    // Creates an empty BLOB page index and makes it this manager's. Returns its root.
    std::int32_t createPageIndex(PageStore& pages);

    const BlobCache& cache() const { return cache_; }

    // When the field has no cache item and its reference points at a stored value, reads the
    // value into a new cache item and attaches it to the record buffer.
    void loadIntoCache(PageStore& pages, std::span<std::byte> record, std::int32_t field);

    // The field's value: null for a NULL field, else its cache item (loaded when needed).
    // Throws EngineError(BlobReadFailed, "Cannot read BLOB field value") when the field is not
    // NULL but has neither a cache item nor a stored value.
    const BlobCacheItem* readValue(PageStore& pages, std::span<std::byte> record, std::int32_t field);

    // A stream over the field's value, set up with the field's compression settings; an empty
    // one for a NULL field. Throws as readValue() and as BlobFieldStream does; when the stream
    // cannot be opened the field's cache item is released first.
    std::unique_ptr<BlobFieldStream> openStream(PageStore& pages, std::span<std::byte> record,
                                                std::int32_t field);

    // Takes what was written to `stream` as the field's new value (nothing happens when it was
    // not written to): see setValue().
    void setValue(std::span<std::byte> record, std::int32_t field, BlobFieldStream& stream);
    // Replaces the field's cache item with a modified one holding `value` (also used to copy
    // values between cursors). The field becomes NULL when value.size is 0, else not NULL.
    void setValue(std::span<std::byte> record, std::int32_t field, StoredBlob value);

    // Detaches and frees the field's cache item; a modified item stays unless `force`.
    void release(std::span<std::byte> record, std::int32_t field, bool force);
    // release() for every BLOB field of the record.
    void releaseRecord(std::span<std::byte> record, bool force);

    // Before the record is inserted or updated: for each BLOB field, in field order, whose
    // cache item is modified, deletes the value its reference points at, stores the new value
    // (unless empty), writes the new reference into `record` and frees the cache item.
    void storeModified(PageStore& pages, std::span<std::byte> record);
    // Before the record is deleted: deletes the stored value of every BLOB field that is not
    // NULL, leaving the reference (−1, −1), and clears the modified flag of its cache item.
    void deleteValues(PageStore& pages, std::span<std::byte> record);

    // Deletes the values of every record of the table (walked in physical order through
    // `records`) and empties the BLOB page index (empty table).
    void freeAll(PageStore& pages, DiskRecordManager& records);
    // As freeAll(), then frees the BLOB page index (drop table).
    void dropAll(PageStore& pages, DiskRecordManager& records);

    // Drops what was learnt about room in the BLOB pages: to be called whenever the pages may
    // have changed other than through this manager (rollback, reload, another session).
    void forgetRoom() { room_.forget(); }

    // Checks that no cursor holds a value any more, before the manager goes. Throws
    // EngineError(BlobCacheNotReleased, "Blob cache not released") otherwise.
    void close() const;

private:
    BlobReference referenceOf(std::span<const std::byte> record, std::int32_t field) const;
    void setReference(std::span<std::byte> record, std::int32_t field, BlobReference ref) const;
    BlobCache::Handle handleOf(std::span<const std::byte> record, std::int32_t field) const;
    void setHandle(std::span<std::byte> record, std::int32_t field, BlobCache::Handle h) const;
    bool hasBlobFields() const;
    void deleteAllValues(PageStore& pages, DiskRecordManager& records);

    const FieldDefs& fields_;
    const RecordLayout& layout_;
    std::int32_t pageIndexRoot_;
    BlobCache cache_;
    PageIndexRoomMemo room_;
};

} // namespace engine
