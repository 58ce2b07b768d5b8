/*
 * Stores, reads and deletes BLOB values. Each value becomes either an item on a shared small-BLOB
 * page or pages of its own handled by LargeBlobPages. Small pages are found through a B-tree page
 * index that counts the bytes each page's items occupy; writes add to that count and removals
 * subtract from it. Reads and removals choose the form from the reference's id; for id 255 a
 * plausibility test on the first page decides which form to try first.
 */
#include "engine/storage/blob_storage.h"

#include "engine/core/engine_error.h"
#include "engine/storage/large_blob_pages.h"
#include "engine/storage/small_blob_page.h"
#include "engine/storage/storage_error_codes.h"

namespace engine {

namespace {

// What a small value needs besides its stored bytes when deciding its form: its item header
// and the page's BlobCount.
constexpr std::int64_t kSmallOverhead = 24;

} // namespace

BlobStorage::BlobStorage(PageStore& pages, std::int32_t pageIndexRoot, PageIndexRoomMemo* memo)
    : pages_(pages), pageIndexRoot_(pageIndexRoot), pageDataSize_(pages.pageDataSize()), memo_(memo)
{
}

std::int32_t BlobStorage::createPageIndex(PageStore& pages)
{
    BTreePageIndex index(pages, -1, PageFullness::blobPages(pages.pageDataSize()));
    return index.createRoot();
}

BTreePageIndex BlobStorage::pageIndex() const
{
    return BTreePageIndex(pages_, pageIndexRoot_, PageFullness::blobPages(pageDataSize_), memo_);
}

bool BlobStorage::isSmall(std::int64_t storedSize) const
{
    // The test is a strict less-than. With a 4096-byte data area, a value of 4071 stored bytes is
    // small and one of 4072 is large.
    return storedSize + kSmallOverhead < pageDataSize_;
}

BlobReference BlobStorage::write(const StoredBlob& value)
{
    if (isSmall(static_cast<std::int64_t>(value.bytes.size())))
        return writeSmall(value);
    return {LargeBlobPages(pages_).write(value), BlobReference::kLargeId};
}

BlobReference BlobStorage::writeSmall(const StoredBlob& value)
{
    // The room asked of the index covers the item's bytes plus its per-item overhead on the page.
    const auto need = static_cast<std::int32_t>(value.bytes.size()) + SmallBlobPage::kItemOverhead;
    BTreePageIndex index = pageIndex();
    const auto withRoom = index.findWithSpace(need);
    PageHandle page = withRoom ? pages_.getPage(*withRoom) : pages_.addPage(SmallBlobPage::kPageType);
    const std::int32_t pageNo = page.pageNo();
    SmallBlobPage items(page.data());
    const std::int32_t end = items.endOffset();
    // The page is checked against its real end offset, because the index only promises room. On
    // failure the handle is released before the index lookup that fills in the message.
    if (end + need > pageDataSize_) {
        const std::uint16_t count = items.blobCount();
        page.release();
        const auto path = index.find(pageNo);
        throw EngineError(errc::BlobPageFull,
                          "Cannot add blob. Page is full: BlobCount=%d, BlobOffset=%d, "
                          "BlobSize=%d, PageDataSize=%d, SizeInBlobPageIndex=%d",
                          count, end, need, pageDataSize_, path ? index.value(*path) : 0);
    }
    const std::int16_t id = items.nextFreeId();
    items.append({id, value.blockCount, static_cast<std::int64_t>(value.bytes.size()), value.size},
                 value.bytes);
    page.markDirty();
    page.release();
    // The index learns of the new item only after the page is released; it adds the bytes the item
    // occupies.
    index.add(pageNo, need);
    return {pageNo, id};
}

StoredBlob BlobStorage::readSmall(BlobReference ref)
{
    const PageHandle page = pages_.peekPage(ref.pageNo);
    const SmallBlobPage items(page.data());
    const auto item = items.find(ref.id);
    if (!item)
        return {};
    const auto bytes = items.storedBytes(*item);
    return {item->header.blockCount, item->header.size, {bytes.begin(), bytes.end()}};
}

void BlobStorage::removeSmall(BlobReference ref)
{
    PageHandle page = pages_.getPage(ref.pageNo);
    SmallBlobPage items(page.data());
    const auto item = items.find(ref.id);
    if (!item)
        throw EngineError(errc::BlobNotFound, "Cannot find blob field");
    items.remove(*item);
    page.markDirty();
    const std::uint16_t left = items.blobCount();
    page.release();
    // An emptied page is deleted before the index is updated, and the item's length is subtracted
    // from the index either way.
    if (left == 0)
        pages_.deletePage(ref.pageNo);
    pageIndex().subtract(ref.pageNo, static_cast<int>(item->length()));
}

bool BlobStorage::looksLarge(BlobReference ref)
{
    try {
        const auto [header, location] = LargeBlobPages(pages_).peek(ref.pageNo);
        const std::int64_t count = location.listCount;
        // The page list is plausible when the stored size needs more than count−2 pages and fewer
        // than count pages of data. Example: with 4096-byte pages and a list count of 3, stored
        // sizes from 4097 to 12287 pass.
        return (count - 2) * pageDataSize_ < header.storedSize &&
               header.storedSize < count * pageDataSize_;
    } catch (const EngineError&) {
        // Any engine error while peeking means the first page is not taken as a large BLOB's.
        return false;
    }
}

StoredBlob BlobStorage::read(BlobReference ref)
{
    if (ref.id == BlobReference::kLargeId)
        return LargeBlobPages(pages_).read(ref.pageNo);
    if (ref.id != BlobReference::kAmbiguousId)
        return readSmall(ref);
    // The likelier form is tried first. If it throws, the other form is read, and that form's
    // errors propagate.
    const bool large = looksLarge(ref);
    try {
        return large ? LargeBlobPages(pages_).read(ref.pageNo) : readSmall(ref);
    } catch (const EngineError&) {
        return large ? readSmall(ref) : LargeBlobPages(pages_).read(ref.pageNo);
    }
}

BlobReference BlobStorage::remove(BlobReference ref)
{
    if (ref.id == BlobReference::kLargeId) {
        LargeBlobPages(pages_).remove(ref.pageNo);
    } else if (ref.id != BlobReference::kAmbiguousId) {
        removeSmall(ref);
    } else {
        const bool large = looksLarge(ref);
        try {
            if (large)
                LargeBlobPages(pages_).remove(ref.pageNo);
            else
                removeSmall(ref);
        } catch (const EngineError&) {
            if (large)
                removeSmall(ref);
            else
                LargeBlobPages(pages_).remove(ref.pageNo);
        }
    }
    return BlobReference::deleted();
}

} // namespace engine
