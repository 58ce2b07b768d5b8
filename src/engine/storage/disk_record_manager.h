#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/storage/btree_page_index.h"
#include "engine/storage/navigation_request.h"
#include "engine/storage/page_store.h"
#include "engine/storage/record_layout.h"
#include "engine/storage/row_id.h"
#include "engine/storage/small_record_page.h"

namespace engine {

// The records of one table: fixed-size slots in record pages (type 10), found through the
// table's record page index (page number → records on the page; a page without records has
// no entry). Inserts, updates, deletes and reads records by RowID, walks them in physical
// order (page-index order, then slot order) and numbers them in that order. Records never
// move: an update rewrites the slot.
//
// Holds RecordCount and UpdateCount (loaded from and saved to the table header by the table
// layer) and the root page of the record page index. Every operation works on the session's
// pages given as `pages`; failures of the page layer pass through unchanged.
class DiskRecordManager {
public:
    // Largest PageVersion a page read for navigation may carry.
    static constexpr std::int32_t kMaxValidPageVersion = 0x7FFFFFFD;

    // Sets up for a table whose records follow `layout`, in pages of `pageDataSize` bytes.
    // `layout` must outlive the manager. Throws EngineError(RecordTooLarge, "Cannot create
    // table. Record is too large ...") when not one record fits into a page.
    DiskRecordManager(const RecordLayout& layout, std::int32_t pageDataSize,
                      std::int32_t tableId, std::int32_t pageIndexRoot);

    std::int32_t recordsPerPage() const { return recordsPerPage_; }
    std::int32_t diskRecordSize() const { return layout_.diskRecordSize(); }
    std::int32_t memoryRecordSize() const { return layout_.memoryRecordSize(); }
    std::int32_t pageIndexRoot() const { return pageIndexRoot_; }
    void setPageIndexRoot(std::int32_t root)
    {
        room_.forget();
        pageIndexRoot_ = root;
    }
    // Drops what was learnt about room in the record pages: to be called whenever the pages
    // may have changed other than through this manager (rollback, reload, another session).
    void forgetRoom() { room_.forget(); }

    std::int64_t recordCount() const { return recordCount_; }
    std::int32_t updateCount() const { return updateCount_; }
    // Takes the counters of the table header.
    void setCounters(std::int64_t recordCount, std::int32_t updateCount);

    // Whether pages read for navigation are checked (PageVersion, PageType 10, TableID). The
    // table layer turns it off for files of versions below 2.99 and while the database's
    // skip-page-test flag is set.
    void setPageTestEnabled(bool enabled) { pageTestEnabled_ = enabled; }

    // Creates an empty record page index and makes it this manager's. Returns its root.
    std::int32_t createPageIndex(PageStore& pages);

    // Stores `memoryRecord` in the lowest free slot of a page with room (looking only at the
    // last and first leaf of the page index) or of a new page. Returns its RowID; nullopt when
    // anything failed, the pages of the operation then being for the caller to roll back.
    std::optional<RowId> insert(PageStore& pages, std::span<const std::byte> memoryRecord);
    // Rewrites the record at `rowId`. False when no record is there.
    bool update(PageStore& pages, std::span<const std::byte> memoryRecord, RowId rowId);
    // Removes the record at `rowId`, freeing its page when it was the page's last. False when
    // no record is there. Throws "Invalid page number" when the page has no index entry.
    bool remove(PageStore& pages, RowId rowId);

    // Carries out `request` (see NavigationRequest) and returns its Result. Found: rowId is the
    // record's, bof and eof are cleared and `record`, when given, receives it. Bof and Eof set
    // the matching flag. Throws "Invalid page number" when leaving a page that has no index
    // entry, "Record not found. PageNo=%d, PageRecordCount=%d" or "Record not found" when an
    // indexed page holds no record where one is due.
    NavigationRequest::Result get(PageStore& pages, NavigationRequest& request);

    // Physical record number (1-based) of `rowId`.
    std::int64_t recordNumber(PageStore& pages, RowId rowId);
    // RowID of physical record number `number`. Throws "Cannot set RecNo greater than
    // RecordCount" past the last record and "Record not found" when the page index and the
    // pages disagree.
    RowId rowIdOfNumber(PageStore& pages, std::int64_t number);

    // Frees every record page, empties the page index and zeroes the counters (empty table).
    void freeAll(PageStore& pages);
    // Frees every record page and the page index (drop table).
    void drop(PageStore& pages);

    // Compares the page index with RecordCount. Throws EngineError(RecordPageIndexMismatch,
    // "Invalid table RecordPageIndex or MostUpdated. ...") when they differ.
    void verifyPageIndex(PageStore& pages);
    // Builds a new page index from the table's pages in the file and recounts RecordCount.
    // The old index's pages are left alone; the caller saves the new root (metadata file) and
    // the counters (table header). Throws EngineError(CannotRepairLargeTable, ...) when a record
    // fills a whole page.
    void rebuildPageIndex(PageStore& pages, std::string_view tableName);

private:
    // The record page index over `pages`, with the room memo for their session.
    BTreePageIndex pageIndex(PageStore& pages);
    SmallRecordPage view(const PageHandle& page) const;
    bool isValidRecordPage(const PageHandle& page) const;

    // The record page `pageNo` when it is one of this table's (as the page test decides).
    PageHandle readRecordPage(PageStore& pages, std::int32_t pageNo);
    // The same for reading records off it at once (PageStore::peekPage).
    PageHandle peekRecordPage(PageStore& pages, std::int32_t pageNo);
    // Copies slot `slot` of `page` into the request and marks it found.
    NavigationRequest::Result found(NavigationRequest& request, const PageHandle& page, int slot);
    NavigationRequest::Result firstRecord(PageStore& pages, NavigationRequest& request);
    NavigationRequest::Result lastRecord(PageStore& pages, NavigationRequest& request);
    NavigationRequest::Result next(PageStore& pages, NavigationRequest& request);
    NavigationRequest::Result prior(PageStore& pages, NavigationRequest& request);
    NavigationRequest::Result current(PageStore& pages, NavigationRequest& request);
    // Calls `visit(page, value)` for the entries of the page index in order while it
    // returns true.
    void walkPageIndex(PageStore& pages, const std::function<bool(std::int32_t, int)>& visit);
    std::vector<std::int32_t> indexedPages(PageStore& pages);

    const RecordLayout& layout_;
    std::int32_t tableId_;
    std::int32_t pageDataSize_;
    std::int32_t recordsPerPage_;
    std::int32_t pageIndexRoot_;
    PageIndexRoomMemo room_;
    std::int64_t recordCount_ = 0;
    std::int32_t updateCount_ = 0;
    bool pageTestEnabled_ = true;
    std::vector<std::byte> scratch_;
};

} // namespace engine
