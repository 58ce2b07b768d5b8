/*
 * Exercises blob storage of a word table through `DiskBlobManager` and `DiskRecordManager` on an
 * in-memory page store, driven as the table layer drives them. A value is written into a stream
 * and set on the record, and stored with `storeModified` before the record is inserted or updated.
 * It is read back through a stream opened on the loaded record. The tests cover small and large
 * values, replacement and deletion with page accounting, empty values turning the field NULL, the
 * lifetime of cache items and stale handles, read and stream errors, and emptying and dropping
 * both managers. They also check compressed storage for each algorithm that is available. The
 * fixture's destructor requires every page handle to be returned.
 */
#include "engine/storage/disk_blob_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/byte_order.h"
#include "engine/file/compression.h"
#include "engine/storage/blob_storage.h"
#include "engine/support/engine_error_text.h"
#include "engine/support/memory_page_store.h"
#include "engine/support/word_table_fields.h"

using namespace engine;
using testsupport::engineErrorText;

namespace {

// Index of the Transl field in the word-table field list; field 0 is the word itself.
constexpr std::int32_t kTransl = 1;

// Deterministic filler: the text, with the seed embedded, is repeated to n bytes. Different seeds
// give different contents, so a mix-up between two rows is caught.
std::vector<std::byte> translation(std::size_t n, int seed = 0)
{
    const std::string text = "{\\rtf1 [haus] \\'ea\\'fa\\'f9\\'e0 " + std::to_string(seed) + "\\par} ";
    std::vector<std::byte> b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::byte>(text[i % text.size()]);
    return b;
}

// A word table with records and BLOB values, as the table layer drives them: values are
// written through streams, stored before their record, read back through streams.
class BlobManagerTest : public ::testing::Test {
protected:
    // Members are built in declaration order: store_, fields_, layout_, records_, blobs_.
    // `records_` can therefore use `store_.pageDataSize()`, and `layout_` is built from the
    // already moved `fields_`.
    explicit BlobManagerTest(FieldDefs fields = testsupport::wordTableFields())
        : fields_(std::move(fields)), layout_(fields_),
          records_(layout_, store_.pageDataSize(), 5, -1), blobs_(fields_, layout_, -1)
    {
        // Each page index takes a root page; these two roots are the pages left after everything
        // else is freed.
        records_.createPageIndex(store_);
        blobs_.createPageIndex(store_);
    }

    ~BlobManagerTest() override { EXPECT_EQ(store_.handlesOut(), 0); }

    // Sets the record's Transl to `value` through a new stream.
    void writeTransl(std::vector<std::byte>& record, std::span<const std::byte> value)
    {
        // The stream is built from the field definition, which supplies settings such as the block
        // size.
        BlobFieldStream s(fields_[kTransl]);
        s.writeBuffer(value);
        blobs_.setValue(record, kTransl, s);
    }

    RowId insert(std::span<const std::byte> transl)
    {
        auto record = layout_.newRecord();
        RecordLayout::setNull(record, 0, false);
        writeTransl(record, transl);
        // The value must be stored before the record is inserted, so the row written carries the
        // value's stored reference.
        blobs_.storeModified(store_, record);
        const auto rowId = records_.insert(store_, record);
        EXPECT_TRUE(rowId);
        // `insert` returns an empty optional on failure; a default RowId is returned then, after
        // the expectation has failed.
        return rowId.value_or(RowId{});
    }

    std::vector<std::byte> read(RowId rowId)
    {
        auto record = layout_.newRecord();
        NavigationRequest q{.rowId = rowId, .record = record};
        EXPECT_EQ(records_.get(store_, q), NavigationRequest::Result::Found);
        const auto stream = blobs_.openStream(store_, record, kTransl);
        // The stream's size is the full value length, so one read fills the buffer.
        std::vector<std::byte> out(static_cast<std::size_t>(stream->size()));
        stream->readBuffer(out);
        // The forced release drops the cache item the stream used, which keeps the cache empty
        // between reads.
        blobs_.releaseRecord(record, true);
        return out;
    }

    std::vector<std::byte> recordAt(RowId rowId)
    {
        auto record = layout_.newRecord();
        NavigationRequest q{.rowId = rowId, .record = record};
        // The result is not checked here; a missing row leaves a fresh empty record.
        records_.get(store_, q);
        return record;
    }

    BlobReference referenceAt(RowId rowId)
    {
        const auto record = recordAt(rowId);
        // The blob reference of Transl is read from offset 242 of the record.
        return BlobReference::read(std::span(record).subspan(242));
    }

    testsupport::MemoryPageStore store_;
    FieldDefs fields_;
    RecordLayout layout_;
    DiskRecordManager records_;
    DiskBlobManager blobs_;
};

} // namespace

TEST_F(BlobManagerTest, ValuesWrittenReadUpdatedAndDeleted)
{
    const RowId small = insert(translation(300, 1));
    const RowId large = insert(translation(10000, 2));
    // A 10000-byte value is stored as a large value; the 300-byte one is not checked against this
    // id.
    EXPECT_EQ(referenceAt(large).id, BlobReference::kLargeId);
    EXPECT_EQ(read(small), translation(300, 1));
    EXPECT_EQ(read(large), translation(10000, 2));
    // `read` releases what it loaded, so no items stay in the cache.
    EXPECT_TRUE(blobs_.cache().empty());

    // Swap the sizes: the old values are deleted, the new ones stored.
    const std::size_t pages = store_.pageCount();
    for (const auto& [rowId, value] : {std::pair{small, translation(9000, 3)}, std::pair{large, translation(20, 4)}}) {
        auto record = recordAt(rowId);
        writeTransl(record, value);
        blobs_.storeModified(store_, record);
        ASSERT_TRUE(records_.update(store_, record, rowId));
    }
    EXPECT_EQ(read(small), translation(9000, 3));
    EXPECT_EQ(read(large), translation(20, 4));
    EXPECT_EQ(store_.pageCount(), pages);   // 3 large pages freed, 3 taken; the small page kept

    for (const RowId r : {small, large}) {
        auto record = recordAt(r);
        // `deleteValues` frees the stored value and leaves the deleted reference in the record
        // before the row itself goes.
        blobs_.deleteValues(store_, record);
        EXPECT_EQ(BlobReference::read(std::span(record).subspan(242)), BlobReference::deleted());
        records_.remove(store_, r);
    }
    EXPECT_EQ(store_.pageCount(), 2u);   // the two page-index roots
}

TEST_F(BlobManagerTest, EmptyValueMakesTheFieldNull)
{
    const RowId rowId = insert(translation(50));
    auto record = recordAt(rowId);
    ASSERT_FALSE(RecordLayout::isNull(record, kTransl));
    // An empty value turns the field NULL at once, before anything is stored.
    writeTransl(record, {});
    EXPECT_TRUE(RecordLayout::isNull(record, kTransl));
    blobs_.storeModified(store_, record);
    // Storing then frees the old value and leaves the deleted reference in the record.
    EXPECT_EQ(BlobReference::read(std::span(record).subspan(242)), BlobReference::deleted());
    EXPECT_EQ(record[0], std::byte{0xFC} | std::byte{0x02});   // bitmap 0xFE: Transl NULL
    // A NULL field has no cache item, while a stream opened on it is simply empty.
    EXPECT_EQ(blobs_.readValue(store_, record, kTransl), nullptr);
    EXPECT_EQ(blobs_.openStream(store_, record, kTransl)->size(), 0);
    EXPECT_EQ(store_.pageCount(), 3u);   // the record page and the two roots
}

TEST_F(BlobManagerTest, CacheItemsLiveUntilReleased)
{
    const RowId rowId = insert(translation(50));
    auto record = recordAt(rowId);
    // Reading puts the value in the cache, and `close` refuses while any item is still held.
    ASSERT_NE(blobs_.readValue(store_, record, kTransl), nullptr);
    EXPECT_EQ(blobs_.cache().size(), 1u);
    EXPECT_EQ(engineErrorText([&] { blobs_.close(); }), "Blob cache not released - Native error: 53005");

    // A modified value stays until it is stored or released by force.
    writeTransl(record, translation(60));
    EXPECT_EQ(blobs_.cache().size(), 1u);
    // The non-forced release keeps an item whose value was modified and not stored; only the
    // forced one drops it and clears the handle at offset 248.
    blobs_.release(record, kTransl, false);
    EXPECT_EQ(blobs_.cache().size(), 1u);
    blobs_.release(record, kTransl, true);
    EXPECT_TRUE(blobs_.cache().empty());
    EXPECT_EQ(readLe<std::uint32_t>(record, 248), 0u);
    blobs_.close();

    // A handle that is not in the cache counts as none: the value is loaded again.
    writeLe<std::uint32_t>(record, 248, 12345);
    // The stale handle 12345 is ignored and the stored 50-byte value is loaded again.
    EXPECT_EQ(blobs_.readValue(store_, record, kTransl)->value.bytes, translation(50));
    blobs_.releaseRecord(record, true);
}

TEST_F(BlobManagerTest, NonNullFieldWithoutValueCannotBeRead)
{
    auto record = layout_.newRecord();
    RecordLayout::setNull(record, kTransl, false);   // reference (0, 0)
    // Non-null with an all-zero reference has nothing to read, which raises error 53004 instead of
    // returning null.
    EXPECT_EQ(engineErrorText([&] { blobs_.readValue(store_, record, kTransl); }),
              "Cannot read BLOB field value - Native error: 53004");
}

TEST_F(BlobManagerTest, FailedStreamReleasesTheCacheItem)
{
    const RowId rowId = insert(translation(50));
    auto record = recordAt(rowId);
    // A block size of 0 makes opening a stream fail.
    fields_[kTransl].blobBlockSize = 0;
    EXPECT_EQ(engineErrorText([&] { blobs_.openStream(store_, record, kTransl); }),
              "Stream block size = 0 is not allowed - Native error: 10418");
    // Even though `openStream` failed, the value it loaded is not left in the cache, and the
    // record's handle is zero again.
    EXPECT_TRUE(blobs_.cache().empty());
    EXPECT_EQ(readLe<std::uint32_t>(record, 248), 0u);
}

TEST_F(BlobManagerTest, EmptyingAndDroppingDeleteEveryValue)
{
    for (int i = 0; i < 20; ++i)
        insert(translation(i % 4 == 0 ? 9000 : 500, i));
    // Blob values are freed first, with `records_` passed in, while the records still exist.
    blobs_.freeAll(store_, records_);
    records_.freeAll(store_);
    EXPECT_EQ(store_.pageCount(), 2u);   // the two emptied roots
    insert(translation(9000));
    insert(translation(10));
    blobs_.dropAll(store_, records_);
    records_.drop(store_);
    // Dropping also frees both roots, leaving no pages, and the blob root reads -1.
    EXPECT_EQ(store_.pageCount(), 0u);
    EXPECT_EQ(blobs_.pageIndexRoot(), -1);
}

namespace {

class CompressedBlobTest : public BlobManagerTest, public ::testing::WithParamInterface<int> {
protected:
    // The parameter selects the field's compression algorithm; 4096 is the block size the checks
    // below count with.
    CompressedBlobTest()
        : BlobManagerTest(testsupport::wordTableFields(static_cast<std::uint8_t>(GetParam()), 5, 4096))
    {
    }
};

} // namespace

TEST_P(CompressedBlobTest, ValuesGoThroughTheFieldsCompression)
{
    // Algorithms the build cannot use are skipped instead of failing.
    if (!compressBuffer(static_cast<std::uint8_t>(GetParam()), 5, translation(10)))
        GTEST_SKIP() << "algorithm " << GetParam() << " not available";
    const auto big = translation(100000, 1);
    const RowId a = insert(big);
    const RowId b = insert(translation(700, 2));
    EXPECT_EQ(read(a), big);
    EXPECT_EQ(read(b), translation(700, 2));

    // Stored: 25 blocks of 4096 bytes, each compressed; far fewer bytes than the value.
    auto record = recordAt(a);
    const BlobCacheItem* item = blobs_.readValue(store_, record, kTransl);
    // 100000 bytes in 4096-byte blocks: 24 full blocks and one of 1696 bytes, so 25.
    EXPECT_EQ(item->value.blockCount, 25);
    EXPECT_EQ(item->value.size, 100000);
    // The repeated text compresses well, so the stored bytes stay under 25000.
    EXPECT_LT(item->value.bytes.size(), 100000u / 4);
    blobs_.releaseRecord(record, true);

    // Appending through a stream opened over the stored value.
    record = recordAt(b);
    // Seeking to the end and writing appends to the stored 700 bytes. The result must be set,
    // stored and the row updated, in that order.
    auto stream = blobs_.openStream(store_, record, kTransl);
    stream->seek(stream->size());
    stream->writeBuffer(translation(10, 3));
    blobs_.setValue(record, kTransl, *stream);
    blobs_.storeModified(store_, record);
    ASSERT_TRUE(records_.update(store_, record, b));
    auto expected = translation(700, 2);
    const auto tail = translation(10, 3);
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(read(b), expected);
}

// Runs the compression test once for each algorithm number 1 to 3.
INSTANTIATE_TEST_SUITE_P(Algorithms, CompressedBlobTest, ::testing::Values(1, 2, 3));
