/*
 * Checks BlobStorage against an in-memory page store. Values below a size limit are packed into
 * shared small pages, and a BLOB page index records each such page's bytes in use. Larger values
 * get pages of their own and no index entry. Tests write, read back and remove values, then check
 * index values, page counts and that no page handle stays out.
 */
#include "engine/storage/blob_storage.h"

#include <gtest/gtest.h>

#include "engine/core/byte_order.h"
#include "engine/storage/large_blob_pages.h"
#include "engine/storage/small_blob_page.h"
#include "engine/support/engine_error_text.h"
#include "engine/support/memory_page_store.h"

using namespace engine;
using testsupport::engineErrorText;

namespace {

// Fills n bytes with (i * 7 + seed) % 253, so seed 1 gives 1, 8, 15… and seed 2 gives 2, 9, 16…. A
// read that returns another value's bytes then fails the comparison.
StoredBlob value(std::size_t n, int seed = 1)
{
    StoredBlob v{0, static_cast<std::int64_t>(n), std::vector<std::byte>(n)};
    for (std::size_t i = 0; i < n; ++i)
        v.bytes[i] = static_cast<std::byte>((i * 7 + static_cast<std::size_t>(seed)) % 253);
    return v;
}

class BlobStorageTest : public ::testing::Test {
protected:
    // Members are initialised in declaration order, so root_ is created in store_ before blobs_ is
    // built over it.
    explicit BlobStorageTest(std::int32_t pageSize = 4096)
        : store_(pageSize), root_(BlobStorage::createPageIndex(store_)), blobs_(store_, root_)
    {
    }

    // A fresh view over the same root with the BLOB fullness rule, so tests can read or overwrite
    // what blobs_ recorded.
    BTreePageIndex index() { return BTreePageIndex(store_, root_, PageFullness::blobPages(store_.pageDataSize())); }
    // The page's value in the BLOB page index, 0 when it has no entry.
    int indexValue(std::int32_t page)
    {
        BTreePageIndex i = index();
        const auto path = i.find(page);
        return path ? i.value(*path) : 0;
    }
    SmallBlobPage smallPage(std::int32_t page) { return SmallBlobPage(std::span(store_.raw(page)).subspan(40)); }

    testsupport::MemoryPageStore store_;
    std::int32_t root_;
    BlobStorage blobs_;
};

class BlobStorageBigPageTest : public BlobStorageTest {
protected:
    BlobStorageBigPageTest() : BlobStorageTest(8192) {}
};

} // namespace

TEST_F(BlobStorageTest, SmallOrLargeByStoredSize)
{
    EXPECT_TRUE(blobs_.isSmall(4031));
    EXPECT_FALSE(blobs_.isSmall(4032));

    // 4031 bytes plus 22 bytes of overhead leave the index at 4053 used, so the next one-byte
    // value (23 bytes) no longer fits and goes to a new page.
    const BlobReference alone = blobs_.write(value(4031));
    EXPECT_EQ(alone.id, 0);
    EXPECT_EQ(smallPage(alone.pageNo).endOffset(), 4055);   // 2 + 22 + 4031
    EXPECT_EQ(indexValue(alone.pageNo), 4053);
    const BlobReference next = blobs_.write(value(1));
    EXPECT_NE(next.pageNo, alone.pageNo);

    const BlobReference large = blobs_.write(value(4032));
    EXPECT_EQ(large.id, BlobReference::kLargeId);
    EXPECT_EQ(indexValue(large.pageNo), 0);
    EXPECT_EQ(blobs_.read(large).bytes, value(4032).bytes);
    EXPECT_EQ(blobs_.read(alone).bytes, value(4031).bytes);
    EXPECT_EQ(store_.handlesOut(), 0);
}

TEST_F(BlobStorageTest, SmallValuesShareAPageAndStayPacked)
{
    std::vector<BlobReference> refs;
    for (int i = 0; i < 3; ++i)
        refs.push_back(blobs_.write(value(100 + i, i)));
    const std::int32_t page = refs[0].pageNo;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(refs[i], (BlobReference{page, static_cast<std::int16_t>(i)}));
        EXPECT_EQ(blobs_.read(refs[i]).bytes, value(100 + i, i).bytes);
    }
    // Each value costs 22 bytes beyond its data: 100 + 101 + 102 = 303, plus 3 × 22, gives 369.
    EXPECT_EQ(indexValue(page), 3 * 22 + 303);

    EXPECT_EQ(blobs_.remove(refs[1]), BlobReference::deleted());
    EXPECT_EQ(indexValue(page), 2 * 22 + 202);
    EXPECT_EQ(blobs_.read(refs[2]).bytes, value(102, 2).bytes);
    EXPECT_EQ(blobs_.read(refs[1]).bytes.size(), 0u);      // a missing id reads as empty
    // The freed id 1 is not handed out again; the new value takes the id after the highest one.
    EXPECT_EQ(blobs_.write(value(5)), (BlobReference{page, 3}));   // BlobCount 2 is taken
    EXPECT_EQ(engineErrorText([&] { blobs_.remove(refs[1]); }),
              "Cannot find blob field - Native error: 53003");

    for (const BlobReference r : {refs[0], refs[2], BlobReference{page, 3}})
        blobs_.remove(r);
    EXPECT_FALSE(store_.isPageUsed(page));
    EXPECT_EQ(indexValue(page), 0);
}

TEST_F(BlobStorageTest, LargeValueHasPagesOfItsOwn)
{
    const std::size_t before = store_.pageCount();
    const BlobReference ref = blobs_.write(value(10000));
    // 10000 bytes take three pages of their own, and removal gives all three back.
    EXPECT_EQ(store_.pageCount(), before + 3);
    const StoredBlob back = blobs_.read(ref);
    EXPECT_EQ(back.bytes, value(10000).bytes);
    EXPECT_EQ(back.size, 10000);
    blobs_.remove(ref);
    EXPECT_EQ(store_.pageCount(), before);
}

TEST_F(BlobStorageTest, PageFullerThanTheIndexSaysIsRefused)
{
    const BlobReference full = blobs_.write(value(4031));
    // The index now claims 10 bytes used, so the write is offered this page; the page itself shows
    // 4055 + 122 over 4056, and the write is refused.
    index().set(full.pageNo, 10);
    EXPECT_EQ(engineErrorText([&] { blobs_.write(value(100)); }),
              "Cannot add blob. Page is full: BlobCount=1, BlobOffset=4055, BlobSize=122, "
              "PageDataSize=4056, SizeInBlobPageIndex=10 - Native error: 53001");
}

TEST_F(BlobStorageBigPageTest, IdTwoHundredFiftyFiveReadsEitherForm)
{
    // 256 one-byte values share one page: the last gets id 255.
    BlobReference last;
    // At 23 bytes each, all 256 fit one 8192-byte page.
    for (int i = 0; i < 256; ++i)
        last = blobs_.write(value(1, i));
    ASSERT_EQ(last.id, 255);
    EXPECT_EQ(blobs_.read(last).bytes, value(1, 255).bytes);

    // A large value named with id 255 is recognised by its page list.
    const BlobReference large = blobs_.write(value(20000));
    EXPECT_EQ(blobs_.read({large.pageNo, 255}).bytes, value(20000).bytes);

    blobs_.remove(last);
    EXPECT_EQ(smallPage(last.pageNo).blobCount(), 255);
    const std::size_t before = store_.pageCount();
    blobs_.remove({large.pageNo, 255});
    EXPECT_EQ(store_.pageCount(), before - 3);
}
