/*
 * Stores the records of one table in fixed-size slots of record pages and finds those pages
 * through a B-tree page index whose entries map a page number to the count of records on it. Each
 * call builds the index view afresh over the session's pages given to it, with the room memo in
 * `room_` to help find pages with free slots. Navigation runs through get(), which picks first,
 * last, next, prior or current from the request's mode and bof/eof flags. Physical order is
 * page-index order, then slot order, and recordNumber() and rowIdOfNumber() count records in that
 * order by adding up the counts in the entries. RecordCount and UpdateCount live here only in
 * memory, and they change only when an insert, update or remove succeeds.
 */
#include "engine/storage/disk_record_manager.h"

#include <exception>

#include "engine/core/engine_error.h"
#include "engine/storage/storage_error_codes.h"

namespace engine {

using Result = NavigationRequest::Result;
using Mode = NavigationRequest::Mode;

namespace {

[[noreturn]] void recordNotFound()
{
    // Thrown when an indexed page holds no record where the count says one is due, or when a
    // request's record buffer is too small.
    throw EngineError(errc::RecordNotFound, "Record not found");
}

} // namespace

DiskRecordManager::DiskRecordManager(const RecordLayout& layout, std::int32_t pageDataSize,
                                     std::int32_t tableId, std::int32_t pageIndexRoot)
    : layout_(layout), tableId_(tableId), pageDataSize_(pageDataSize),
      recordsPerPage_(SmallRecordPage::recordsPerPage(pageDataSize, layout.diskRecordSize())),
      pageIndexRoot_(pageIndexRoot),
      scratch_(static_cast<std::size_t>(layout.diskRecordSize()))
{
    // A record larger than the page's data area leaves no slot, and a table that could never hold
    // a row is refused here rather than at the first insert.
    if (recordsPerPage_ == 0)
        throw EngineError(errc::RecordTooLarge,
                          "Cannot create table. Record is too large to fit in current database "
                          "page. Please increase page size of database file or decrease record "
                          "size");
}

void DiskRecordManager::setCounters(std::int64_t recordCount, std::int32_t updateCount)
{
    recordCount_ = recordCount;
    updateCount_ = updateCount;
}

BTreePageIndex DiskRecordManager::pageIndex(PageStore& pages)
{
    // The view is rebuilt on each call from the current root, so a root changed by
    // createPageIndex() or drop() takes effect at once; the room memo supplies what was learnt
    // about free slots.
    return BTreePageIndex(pages, pageIndexRoot_, PageFullness::recordPages(recordsPerPage_), room_.of(pages));
}

SmallRecordPage DiskRecordManager::view(const PageHandle& page) const
{
    return SmallRecordPage(page.data(), recordsPerPage_, layout_.diskRecordSize());
}

bool DiskRecordManager::isValidRecordPage(const PageHandle& page) const
{
    // With the page test off, every page passes, and a page of another table or type is then read
    // as records.
    return !pageTestEnabled_ ||
           (page.pageVersion() <= kMaxValidPageVersion && page.pageType() == SmallRecordPage::kPageType &&
            page.tableId() == tableId_);
}

PageHandle DiskRecordManager::readRecordPage(PageStore& pages, std::int32_t pageNo)
{
    PageHandle page = pages.getPage(pageNo);
    // An invalid page gives an empty handle, which callers test with `!page` to tell "no page of
    // this table" apart from a read failure, which throws.
    if (!isValidRecordPage(page))
        page.release();
    return page;
}

PageHandle DiskRecordManager::peekRecordPage(PageStore& pages, std::int32_t pageNo)
{
    PageHandle page = pages.peekPage(pageNo);
    if (!isValidRecordPage(page))
        page.release();
    return page;
}

std::int32_t DiskRecordManager::createPageIndex(PageStore& pages)
{
    // The view is taken while the old root is still in place; what the room memo knew concerns
    // that old index, so it is dropped before the new root is adopted.
    BTreePageIndex index = pageIndex(pages);
    room_.forget();
    pageIndexRoot_ = index.createRoot();
    return pageIndexRoot_;
}

std::optional<RowId> DiskRecordManager::insert(PageStore& pages,
                                               std::span<const std::byte> memoryRecord)
{
    // Every std::exception, including those of the page layer, becomes nullopt, and the counters
    // stay as they were because they are only touched after the last write.
    try {
        BTreePageIndex index = pageIndex(pages);
        PageHandle page;
        // A page that the index says has room but that fails the page test is an error, never a
        // reason to add a new page.
        if (const auto withRoom = index.findWithSpace(1)) {
            page = readRecordPage(pages, *withRoom);
            if (!page)
                throw EngineError(errc::RecordPageFull, "Cannot add record to page. Page is full");
        } else {
            // A new page starts with no entry in the index; the index.add() below creates its
            // entry with a count of one.
            page = pages.addPage(SmallRecordPage::kPageType);
            page.setTableId(tableId_);
            page.markDirty();
        }
        layout_.toStored(memoryRecord, scratch_);
        SmallRecordPage records = view(page);
        // The lowest free slot is taken, so a page whose slots 0 and 2 are used gets the record in
        // slot 1.
        const int slot = records.lowestFreeSlot();
        if (slot == SmallRecordPage::kNone)
            throw EngineError(errc::RecordPageFull, "Cannot add record to page. Page is full");
        records.put(slot, scratch_);
        page.markDirty();
        const RowId rowId{page.pageNo(), static_cast<std::uint16_t>(slot)};
        // The handle is let go before the index is touched, and the index then counts one more
        // record for this page.
        page.release();
        index.add(rowId.pageNo, 1);
        // Counted only once everything is written, so that a failed insert leaves them as
        // they were.
        ++recordCount_;
        ++updateCount_;
        return rowId;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool DiskRecordManager::update(PageStore& pages, std::span<const std::byte> memoryRecord,
                               RowId rowId)
{
    // The slot is checked against the page's capacity before any page is read, so an out-of-range
    // RowID just gives false.
    if (rowId.slot >= recordsPerPage_)
        return false;
    PageHandle page = readRecordPage(pages, rowId.pageNo);
    if (!page)
        return false;
    SmallRecordPage records = view(page);
    if (!records.isOccupied(rowId.slot))
        return false;
    layout_.toStored(memoryRecord, scratch_);
    // The record keeps its slot, so the page's count in the index and RecordCount stay the same
    // and only UpdateCount moves.
    records.overwrite(rowId.slot, scratch_);
    page.markDirty();
    ++updateCount_;
    return true;
}

bool DiskRecordManager::remove(PageStore& pages, RowId rowId)
{
    if (rowId.slot >= recordsPerPage_)
        return false;
    PageHandle page = readRecordPage(pages, rowId.pageNo);
    if (!page)
        return false;
    SmallRecordPage records = view(page);
    if (!records.isOccupied(rowId.slot))
        return false;
    records.clear(rowId.slot);
    page.markDirty();
    --recordCount_;
    ++updateCount_;
    // The count is read off the page before the handle is dropped; when it is 0, the page is freed
    // and the index gets 0 for it.
    const int left = records.occupiedCount();
    page.release();
    if (left == 0)
        pages.deletePage(rowId.pageNo);
    pageIndex(pages).set(rowId.pageNo, left);
    return true;
}

Result DiskRecordManager::found(NavigationRequest& request, const PageHandle& page, int slot)
{
    request.rowId = RowId{page.pageNo(), static_cast<std::uint16_t>(slot)};
    request.bof = false;
    request.eof = false;
    // An empty buffer only moves the position; a buffer shorter than a memory record throws
    // instead of being partly filled.
    if (!request.record.empty()) {
        if (request.record.size() < static_cast<std::size_t>(layout_.memoryRecordSize()))
            recordNotFound();
        layout_.toMemory(view(page).record(slot), request.record);
    }
    return Result::Found;
}

Result DiskRecordManager::firstRecord(PageStore& pages, NavigationRequest& request)
{
    BTreePageIndex index = pageIndex(pages);
    const auto path = index.first();
    if (!path)
        return Result::Eof;
    const std::int32_t pageNo = index.key(*path);
    const PageHandle page = peekRecordPage(pages, pageNo);
    if (!page)
        return Result::NotFound;
    // firstOccupiedAfter(kNone) searches from slot 0; a page that is indexed but holds no record
    // throws with the page number and its indexed count.
    const int slot = view(page).firstOccupiedAfter(SmallRecordPage::kNone);
    if (slot == SmallRecordPage::kNone)
        throw EngineError(errc::RecordNotFoundOnPage, "Record not found. PageNo=%d, PageRecordCount=%d",
                          pageNo, index.value(*path));
    return found(request, page, slot);
}

Result DiskRecordManager::lastRecord(PageStore& pages, NavigationRequest& request)
{
    BTreePageIndex index = pageIndex(pages);
    const auto path = index.last();
    if (!path)
        return Result::Bof;
    const PageHandle page = peekRecordPage(pages, index.key(*path));
    if (!page)
        return Result::NotFound;
    // Passing recordsPerPage_ makes the search start from the page's last slot.
    const int slot = view(page).lastOccupiedBefore(recordsPerPage_);
    if (slot == SmallRecordPage::kNone)
        recordNotFound();
    return found(request, page, slot);
}

Result DiskRecordManager::next(PageStore& pages, NavigationRequest& request)
{
    const std::int32_t pageNo = request.rowId.pageNo;
    {
        // The block lets go of the current page's handle before the index is searched; a current
        // page that fails the page test ends the walk with Eof.
        const PageHandle page = peekRecordPage(pages, pageNo);
        if (!page)
            return Result::Eof;
        const int slot = view(page).firstOccupiedAfter(request.rowId.slot);
        if (slot != SmallRecordPage::kNone)
            return found(request, page, slot);
    }
    BTreePageIndex index = pageIndex(pages);
    // Moving to the next page needs the current page's own index entry, so a page that has lost
    // its entry throws.
    auto path = index.find(pageNo);
    if (!path)
        throw EngineError(errc::RecordPageNotIndexed, "Invalid page number");
    if (!index.next(*path))
        return Result::Eof;
    const std::int32_t nextPageNo = index.key(*path);
    const PageHandle page = peekRecordPage(pages, nextPageNo);
    if (!page)
        return Result::NotFound;
    const int slot = view(page).firstOccupiedAfter(SmallRecordPage::kNone);
    if (slot == SmallRecordPage::kNone)
        throw EngineError(errc::RecordNotFoundOnPage, "Record not found. PageNo=%d, PageRecordCount=%d",
                          nextPageNo, index.value(*path));
    return found(request, page, slot);
}

Result DiskRecordManager::prior(PageStore& pages, NavigationRequest& request)
{
    const std::int32_t pageNo = request.rowId.pageNo;
    {
        const PageHandle page = peekRecordPage(pages, pageNo);
        // Unlike next(), an unreadable current page leads to the last record of the table rather
        // than to Bof.
        if (!page)
            return lastRecord(pages, request);
        const int slot = view(page).lastOccupiedBefore(request.rowId.slot);
        if (slot != SmallRecordPage::kNone)
            return found(request, page, slot);
    }
    BTreePageIndex index = pageIndex(pages);
    auto path = index.find(pageNo);
    if (!path)
        throw EngineError(errc::RecordPageNotIndexed, "Invalid page number");
    if (!index.prior(*path))
        return Result::Bof;
    const PageHandle page = peekRecordPage(pages, index.key(*path));
    if (!page)
        return Result::NotFound;
    const int slot = view(page).lastOccupiedBefore(recordsPerPage_);
    if (slot == SmallRecordPage::kNone)
        recordNotFound();
    return found(request, page, slot);
}

Result DiskRecordManager::current(PageStore& pages, NavigationRequest& request)
{
    // current() gives NotFound for a slot out of range, an invalid page or an empty slot, and it
    // never sets bof or eof.
    if (request.rowId.slot >= recordsPerPage_)
        return Result::NotFound;
    const PageHandle page = peekRecordPage(pages, request.rowId.pageNo);
    if (!page || !view(page).isOccupied(request.rowId.slot))
        return Result::NotFound;
    return found(request, page, request.rowId.slot);
}

Result DiskRecordManager::get(PageStore& pages, NavigationRequest& request)
{
    Result result;
    // On an empty table every mode gives Eof. At bof, Next goes to the first record, Prior stays
    // at Bof and Current is NotFound. At eof, Next stays at Eof and Prior goes to the last record,
    // while Current still reads the RowID.
    if (recordCount_ == 0)
        result = Result::Eof;
    else if (request.bof)
        result = request.mode == Mode::Next    ? firstRecord(pages, request)
                 : request.mode == Mode::Prior ? Result::Bof
                                               : Result::NotFound;
    else if (request.eof && request.mode != Mode::Current)
        result = request.mode == Mode::Next ? Result::Eof : lastRecord(pages, request);
    else
        result = request.mode == Mode::Next    ? next(pages, request)
                 : request.mode == Mode::Prior ? prior(pages, request)
                                               : current(pages, request);
    // Only Bof and Eof set the flags here; found() clears both on Found, and NotFound leaves them
    // as they were.
    if (result == Result::Bof) {
        request.bof = true;
        request.eof = false;
    } else if (result == Result::Eof) {
        request.bof = false;
        request.eof = true;
    }
    request.result = result;
    return result;
}

void DiskRecordManager::walkPageIndex(PageStore& pages,
                                      const std::function<bool(std::int32_t, int)>& visit)
{
    BTreePageIndex index = pageIndex(pages);
    auto path = index.first();
    if (!path)
        return;
    // The walk stops as soon as `visit` returns false or when the index has no further entry.
    do {
        if (!visit(index.key(*path), index.value(*path)))
            return;
    } while (index.next(*path));
}

std::vector<std::int32_t> DiskRecordManager::indexedPages(PageStore& pages)
{
    std::vector<std::int32_t> out;
    walkPageIndex(pages, [&](std::int32_t page, int) {
        out.push_back(page);
        return true;
    });
    return out;
}

std::int64_t DiskRecordManager::recordNumber(PageStore& pages, RowId rowId)
{
    std::int64_t before = 0;
    walkPageIndex(pages, [&](std::int32_t page, int value) {
        // The counts of all entries up to this page are added together, and the walk relies on the
        // index being ordered by page number. For example, with entries (4: 3) and (9: 5) and a
        // record on page 9 with 2 occupied slots before it, the result is 3 + 2 + 1 = 6.
        if (page >= rowId.pageNo)
            return false;
        before += value;
        return true;
    });
    const PageHandle page = peekRecordPage(pages, rowId.pageNo);
    if (page)
        before += view(page).occupiedBefore(rowId.slot);
    return before + 1;
}

RowId DiskRecordManager::rowIdOfNumber(PageStore& pages, std::int64_t number)
{
    std::int64_t before = 0;
    std::optional<RowId> result;
    walkPageIndex(pages, [&](std::int32_t pageNo, int value) {
        // Whole pages are skipped while their records all come before `number`. With entries of 3
        // and 5 and number 6, the first page is skipped (before = 3), and on the second page
        // nthOccupied(2) picks its third occupied slot.
        if (before + value <= number - 1) {
            before += value;
            return true;
        }
        const PageHandle page = peekRecordPage(pages, pageNo);
        const int slot = page ? view(page).nthOccupied(static_cast<int>(number - 1 - before))
                              : SmallRecordPage::kNone;
        if (slot == SmallRecordPage::kNone)
            recordNotFound();
        result = RowId{pageNo, static_cast<std::uint16_t>(slot)};
        return false;
    });
    // The walk ends without a result only when `number` is past the sum of all counts.
    if (!result)
        throw EngineError(errc::RecNoTooLarge, "Cannot set RecNo greater than RecordCount");
    return *result;
}

void DiskRecordManager::freeAll(PageStore& pages)
{
    for (const std::int32_t page : indexedPages(pages))
        pages.deletePage(page);
    pageIndex(pages).empty();
    // UpdateCount is reset too, so an emptied table starts over as new.
    recordCount_ = 0;
    updateCount_ = 0;
}

void DiskRecordManager::drop(PageStore& pages)
{
    for (const std::int32_t page : indexedPages(pages))
        pages.deletePage(page);
    pageIndex(pages).drop();
    room_.forget();
    // A root of −1 marks that the table has no record page index left.
    pageIndexRoot_ = -1;
}

void DiskRecordManager::verifyPageIndex(PageStore& pages)
{
    std::int64_t sum = 0;
    walkPageIndex(pages, [&](std::int32_t, int value) {
        sum += value;
        return true;
    });
    // The sum of the counts in all index entries must equal RecordCount; any difference throws
    // with both numbers.
    if (sum != recordCount_)
        throw EngineError(errc::RecordPageIndexMismatch,
                          "Invalid table RecordPageIndex or MostUpdated. "
                          "RecordPageIndex.RecordCount=%d, MostUpdated.RecordCount=%d",
                          sum, recordCount_);
}

void DiskRecordManager::rebuildPageIndex(PageStore& pages, std::string_view tableName)
{
    // A record that fills the whole data area is refused before the new index is created.
    if (layout_.diskRecordSize() >= pageDataSize_)
        throw EngineError(errc::CannotRepairLargeTable,
                          "Cannot repair page index for large table. Table name: \"%s\"", tableName);
    // The old root is replaced at once, and its pages are not visited.
    createPageIndex(pages);
    BTreePageIndex index = pageIndex(pages);
    recordCount_ = 0;
    const std::int32_t total = pages.totalPageCount();
    // Page 0 is never scanned. The table ID is tested even when the page test is off, so only this
    // table's pages are counted; pages that cannot be read are skipped.
    for (std::int32_t pageNo = 1; pageNo < total; ++pageNo) {
        if (!pages.isPageUsed(pageNo))
            continue;
        PageHandle page;
        try {
            page = pages.getPage(pageNo);
        } catch (const EngineError&) {
            continue;
        }
        if (page.tableId() != tableId_ || !isValidRecordPage(page))
            continue;
        const int count = view(page).occupiedCount();
        page.release();
        // A page without records gets no entry, as everywhere else in the index.
        if (count == 0)
            continue;
        index.add(pageNo, count);
        // RecordCount is recounted from the pages, and UpdateCount is left as it was.
        recordCount_ += count;
    }
}

} // namespace engine
