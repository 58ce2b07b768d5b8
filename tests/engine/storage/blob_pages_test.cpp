/*
 * Tests for SmallBlobPage and LargeBlobPages. SmallBlobPage packs blob items, each a 22-byte
 * header followed by its stored bytes, after a 2-byte count in a page's data area. LargeBlobPages
 * spreads one value over pages taken from a page store and records those pages in a list placed
 * after the value's bytes; the list continues on linked pages when it does not fit. The tests
 * check packing, id allocation, bounds checks on damaged items, page counts for values that end at
 * page boundaries, and that removal gives every page back to the store.
 */
#include "engine/storage/large_blob_pages.h"
#include "engine/storage/small_blob_page.h"

#include <gtest/gtest.h>

#include "engine/core/byte_order.h"
#include "engine/core/engine_error.h"
#include "engine/storage/storage_error_codes.h"
#include "engine/support/memory_page_store.h"

using namespace engine;

namespace {

std::vector<std::byte> pattern(std::size_t n, int seed = 1)
{
    std::vector<std::byte> b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::byte>((i * 31 + static_cast<std::size_t>(seed)) % 251);
    return b;
}

BlobItemHeader itemHeader(std::size_t storedSize)
{
    // The stored size and the size both equal the byte count, and the first two fields are zero.
    return {0, 0, static_cast<std::int64_t>(storedSize), static_cast<std::int64_t>(storedSize)};
}

std::int32_t nextPageNo(testsupport::MemoryPageStore& store, std::int32_t page)
{
    // Reads the link to the next page, stored at byte offset 10 of the page.
    return readLe<std::int32_t>(store.raw(page), 10);
}

} // namespace

TEST(SmallBlobPage, RemovingTheMiddleItemKeepsItemsPackedAndIds)
{
    std::vector<std::byte> data(4056);
    SmallBlobPage page(data);
    for (int i = 0; i < 3; ++i) {
        BlobItemHeader h = itemHeader(10 + i);
        h.blobId = page.nextFreeId();
        page.append(h, pattern(10 + i, i));
    }
    // The 2-byte count, three 22-byte headers, and 10 + 11 + 12 = 33 data bytes.
    EXPECT_EQ(page.endOffset(), 2 + 3 * 22 + 33);
    page.remove(*page.find(1));

    EXPECT_EQ(page.blobCount(), 2);
    const auto items = page.items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].header.blobId, 0);
    EXPECT_EQ(items[1].header.blobId, 2);
    // Item 2's header now starts where item 0's 10 data bytes end: 2 + 22 + 10 = 34.
    EXPECT_EQ(items[1].offset, 2 + 22 + 10);
    const auto last = page.storedBytes(items[1]);
    EXPECT_EQ(std::vector(last.begin(), last.end()), pattern(12, 2));
    EXPECT_FALSE(page.find(1));
    EXPECT_EQ(page.nextFreeId(), 3);   // BlobCount 2 is taken
}

TEST(SmallBlobPage, NewIdStartsAtTheCountAndSkipsTakenIds)
{
    std::vector<std::byte> data(4056);
    SmallBlobPage page(data);
    for (std::int16_t id : {2, 0, 3}) {
        BlobItemHeader h = itemHeader(1);
        h.blobId = id;
        page.append(h, pattern(1));
    }
    EXPECT_EQ(page.nextFreeId(), 4);   // 3 and then 4: 3 is taken

    // A count that reads as id -1 cannot give an id.
    writeLe<std::uint16_t>(data, 0, 0xFFFF);
    try {
        page.nextFreeId();
        FAIL() << "id -1 handed out";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.nativeCode(), errc::InvalidBlobId);
        EXPECT_STREQ(e.what(), "Invalid blob field ID - Native error: 53002");
    }
}

TEST(SmallBlobPage, ItemsRunningPastThePageAreRefused)
{
    std::vector<std::byte> data(100);
    SmallBlobPage page(data);
    page.append(itemHeader(10), pattern(10));
    // Offset 2 + 6 is the stored-size field of the first item's header; 90 bytes after a 22-byte
    // header would run past the 100-byte page.
    writeLe<std::int64_t>(data, 2 + 6, 90);   // StoredSize beyond the page
    try {
        page.items();
        FAIL() << "damaged item accepted";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.nativeCode(), errc::BlobReadFailed);
    }
}

TEST(LargeBlobPages, TenThousandBytesOnThreePages)
{
    testsupport::MemoryPageStore store;
    LargeBlobPages pages(store);
    const StoredBlob value{0, 10000, pattern(10000)};
    const std::int32_t first = pages.write(value);
    // write gives back every page handle it takes.
    EXPECT_EQ(store.handlesOut(), 0);

    const auto list = pages.readPageList(first);
    ASSERT_EQ(list.dataPages.size(), 3u);
    EXPECT_EQ(list.dataPages[0], first);
    // The first page holds 4024 value bytes and each later page 4056, so 10000 bytes need three
    // data pages, and the list is placed on the last one, after the value bytes.
    EXPECT_EQ(list.location.listPage, list.dataPages[2]);
    EXPECT_EQ(list.location.listOffset, 1920);   // 10000 - 4024 - 4056
    EXPECT_EQ(list.location.listCount, 3);
    // The list fits in the space left on that page, so it is also the only list page.
    EXPECT_EQ(list.listPages, std::vector<std::int32_t>{list.dataPages[2]});
    EXPECT_EQ(list.header.storedSize, 10000);
    EXPECT_EQ(store.pageCount(), 3u);
    for (std::int32_t p : list.dataPages)
        EXPECT_EQ(readLe<std::uint16_t>(store.raw(p), 8), SmallBlobPage::kPageType);

    const StoredBlob back = pages.read(first);
    EXPECT_EQ(back.bytes, value.bytes);
    EXPECT_EQ(back.size, 10000);

    pages.remove(first);
    EXPECT_EQ(store.pageCount(), 0u);
}

TEST(LargeBlobPages, PageListPlacementAtPageEnds)
{
    // Sizes chosen so that the value bytes end: exactly at a page end (list on a page of its
    // own), two bytes before it (no entry fits, the list continues on a linked page), and with
    // a list longer than a page (many data pages at a small page size).
    struct Case { std::int32_t pageSize; std::size_t size; std::size_t pages; std::size_t listPages; };
    for (const Case c : {
             // 4024 + 4056 fills two pages exactly, so the list takes a third page. With 4024 +
             // 4054, two spare bytes cannot hold an entry. At page size 256 a data page holds 216
             // bytes, the first one 32 fewer, giving 1 + 60 + 1 = 62 data pages.
             Case{4096, 4024 + 4056, 2, 1},
             Case{4096, 4024 + 4054, 2, 2},
             Case{256, 216 - 32 + 216 * 60 + 100, 62, 2},
         }) {
        testsupport::MemoryPageStore store(c.pageSize);
        LargeBlobPages pages(store);
        const StoredBlob value{0, static_cast<std::int64_t>(c.size), pattern(c.size, 3)};
        const std::int32_t first = pages.write(value);
        const auto list = pages.readPageList(first);
        EXPECT_EQ(list.dataPages.size(), c.pages) << c.size;
        EXPECT_EQ(list.listPages.size(), c.listPages) << c.size;
        // When the list starts on the last data page, that page is counted only once.
        EXPECT_EQ(store.pageCount(), c.pages + c.listPages - (list.listPages[0] == list.dataPages.back() ? 1 : 0)) << c.size;
        // A next-page link of -1 ends the chain of list pages.
        EXPECT_EQ(nextPageNo(store, list.listPages.back()), -1) << c.size;
        EXPECT_EQ(pages.read(first).bytes, value.bytes) << c.size;
        pages.remove(first);
        EXPECT_EQ(store.pageCount(), 0u) << c.size;
    }
}

TEST(LargeBlobPages, DamagedPageListFailsReading)
{
    testsupport::MemoryPageStore store;
    LargeBlobPages pages(store);
    const std::int32_t first = pages.write({0, 10000, pattern(10000)});
    writeLe<std::int32_t>(store.raw(first), 40 + 22 + 6, 1);   // ListCount 1 cannot hold 10000 bytes
    try {
        // The inconsistent list makes the read throw BlobReadFailed instead of returning a
        // shortened value.
        pages.read(first);
        FAIL() << "damaged list accepted";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.nativeCode(), errc::BlobReadFailed);
        EXPECT_STREQ(e.what(), "Cannot read BLOB field value - Native error: 53004");
    }
}
