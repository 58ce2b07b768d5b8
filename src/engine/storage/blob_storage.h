#pragma once

#include <cstdint>

#include "engine/storage/blob_reference.h"
#include "engine/storage/btree_page_index.h"
#include "engine/storage/page_store.h"
#include "engine/storage/stored_blob.h"

namespace engine {

// The stored BLOB values of one table, in one session's pages. A value whose stored bytes
// plus 24 stay below the page data size is small: an item of a shared small-BLOB page, the
// page being listed in the table's BLOB page index with the bytes its items occupy. Any other
// value is large and has pages of its own (LargeBlobPages), which the index does not list.
//
// A reference with id 255 may name either form (files carry such ids from small pages with
// many items as well as from large BLOBs): the first page is tested for a plausible page list,
// that form is tried first and the other one when the first fails.
class BlobStorage {
public:
    // Works on `pages` with the BLOB page index at `pageIndexRoot`.
    // `memo` (optional) is handed to the page index (see BTreePageIndex).
    BlobStorage(PageStore& pages, std::int32_t pageIndexRoot, PageIndexRoomMemo* memo = nullptr);

    // Creates an empty BLOB page index; returns its root.
    static std::int32_t createPageIndex(PageStore& pages);

    // True when a value of `storedSize` bytes goes into a shared page.
    bool isSmall(std::int64_t storedSize) const;

    // Stores `value` and returns its reference. A small value goes to a page of the index's
    // last or first leaf with room, or a new page. Throws EngineError(BlobPageFull, "Cannot add
    // blob. Page is full: ...") when the page offered has not the room the index promised, and
    // EngineError(InvalidBlobId, "Invalid blob field ID").
    BlobReference write(const StoredBlob& value);

    // Reads the value `ref` points at. A small page without the id reads as an empty value.
    // Throws EngineError(BlobReadFailed, "Cannot read BLOB field value") for pages that hold
    // no such value; page-layer failures pass through.
    StoredBlob read(BlobReference ref);

    // Deletes the value `ref` points at, freeing pages that are left empty. Returns the
    // reference a deleted value leaves, (−1, −1). Throws EngineError(BlobNotFound, "Cannot find
    // blob field") when the small page has no such id, and the page index's "Index error: page
    // is empty" when its count disagrees.
    BlobReference remove(BlobReference ref);

private:
    BTreePageIndex pageIndex() const;
    BlobReference writeSmall(const StoredBlob& value);
    StoredBlob readSmall(BlobReference ref);
    void removeSmall(BlobReference ref);
    // The id-255 test: does the first page hold a page list that fits its stored size?
    bool looksLarge(BlobReference ref);

    PageStore& pages_;
    std::int32_t pageIndexRoot_;
    std::int32_t pageDataSize_;
    PageIndexRoomMemo* memo_;
};

} // namespace engine
