/*
 * Tests the disk record manager, which places fixed-size records in 16 slots per 4096-byte page
 * and keeps its record pages in a page index. The fixture builds word records, with the word as a
 * C string in field 0, and reads them back through `NavigationRequest`s. The tests cover slot and
 * page allocation and the raw page layout, and walks in physical order in both directions. They
 * check BOF/EOF handling, stepping off deleted slots, physical record numbers, and the freeing and
 * reuse of pages and slots. They also cover update and remove of missing rows, pages owned by
 * another table, page-index verification and rebuild, and emptying and dropping. Last come three
 * cases: a record too large for a page, a unique B-tree index that needs the full records to
 * compare long keys, and read-only page handles.
 */
#include "engine/storage/disk_record_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/byte_order.h"
#include "engine/storage/btree_record_index.h"
#include "engine/storage/record_manager_source.h"
#include "engine/storage/storage_error_codes.h"
#include "engine/support/engine_error_text.h"
#include "engine/support/memory_page_store.h"
#include "engine/support/word_table_fields.h"

using namespace engine;
using Mode = NavigationRequest::Mode;
using Result = NavigationRequest::Result;
using testsupport::engineErrorText;

namespace {

// Written into each record page's header; the raw check below finds it at offset 22.
constexpr std::int32_t kTableId = 42;

// A word table at page size 4096: 16 records a page.
class RecordManagerTest : public ::testing::Test {
protected:
    // As in any fixture here, `store_` is declared first so it exists before `records_` asks it
    // for the data size.
    RecordManagerTest()
        : fields_(testsupport::wordTableFields()), layout_(fields_),
          records_(layout_, store_.pageDataSize(), kTableId, -1)
    {
        records_.createPageIndex(store_);
    }

    // Clears the word field's null bit and copies the word with its terminator to the field's
    // offset; every other field stays NULL.
    std::vector<std::byte> wordRecord(const std::string& word) const
    {
        auto r = layout_.newRecord();
        RecordLayout::setNull(r, 0, false);
        std::memcpy(r.data() + layout_.memoryOffset(0), word.c_str(), word.size() + 1);
        return r;
    }

    RowId insert(const std::string& word)
    {
        const auto rowId = records_.insert(store_, wordRecord(word));
        EXPECT_TRUE(rowId) << word;
        return rowId.value_or(RowId{});
    }

    // Inserts w0, w1, ... and returns their RowIDs.
    std::vector<RowId> insertWords(int n)
    {
        std::vector<RowId> ids;
        for (int i = 0; i < n; ++i)
            ids.push_back(insert("w" + std::to_string(i)));
        return ids;
    }

    // The words met walking from BOF forwards (or from EOF backwards).
    std::vector<std::string> walk(Mode mode)
    {
        std::vector<std::string> words;
        auto buffer = layout_.newRecord();
        NavigationRequest q{.mode = mode, .record = buffer, .bof = mode == Mode::Next,
                            .eof = mode == Mode::Prior};
        while (records_.get(store_, q) == Result::Found)
            words.emplace_back(reinterpret_cast<const char*>(buffer.data() + layout_.memoryOffset(0)));
        EXPECT_EQ(q.result, mode == Mode::Next ? Result::Eof : Result::Bof);
        return words;
    }

    // Reads one row by RowID in `Current` mode and returns the word from the buffer, whatever the
    // result.
    std::string wordAt(RowId rowId, Result expected = Result::Found)
    {
        auto buffer = layout_.newRecord();
        NavigationRequest q{.mode = Mode::Current, .rowId = rowId, .record = buffer};
        EXPECT_EQ(records_.get(store_, q), expected);
        return reinterpret_cast<const char*>(buffer.data() + layout_.memoryOffset(0));
    }

    // Words w`from` to w`to`-1, half-open, matching the RowIDs from `insertWords`.
    std::vector<std::string> words(int from, int to)
    {
        std::vector<std::string> out;
        for (int i = from; i < to; ++i)
            out.push_back("w" + std::to_string(i));
        return out;
    }

    testsupport::MemoryPageStore store_;
    FieldDefs fields_;
    RecordLayout layout_;
    DiskRecordManager records_;
};

} // namespace

TEST_F(RecordManagerTest, InsertFillsSixteenSlotsAPage)
{
    const auto ids = insertWords(20);
    EXPECT_EQ(records_.recordsPerPage(), 16);
    // Slots fill 0 to 15 on one page, and the 17th record starts a new page at slot 0.
    EXPECT_EQ(ids[0].slot, 0);
    EXPECT_EQ(ids[15].pageNo, ids[0].pageNo);
    EXPECT_EQ(ids[15].slot, 15);
    EXPECT_NE(ids[16].pageNo, ids[0].pageNo);
    EXPECT_EQ(ids[16].slot, 0);
    EXPECT_EQ(records_.recordCount(), 20);
    // Inserts count as updates: 20 inserts give 20.
    EXPECT_EQ(records_.updateCount(), 20);
    EXPECT_EQ(store_.handlesOut(), 0);

    // The stored record: bitmap 0xFE (Transl NULL), header naming the table.
    const auto& page = store_.raw(ids[1].pageNo);
    EXPECT_EQ(readLe<std::uint16_t>(page, 8), 10);
    EXPECT_EQ(readLe<std::int32_t>(page, 22), kTableId);
    // After the 40-byte header, two bitmap bytes cover the 16 slots, and 0xFF in both means all
    // are taken.
    EXPECT_EQ(page[40], std::byte{0xFF});                  // slot bitmap: all 16 slots taken
    EXPECT_EQ(page[41], std::byte{0xFF});
    // Slots start at 42 and are 248 bytes apart, so slot 1 begins at 290. 16 × 248 + 42 = 4010
    // bytes fit in 4096, while a 17th slot would not.
    EXPECT_EQ(page[40 + 2 + 248], std::byte{0xFE});        // slot 1's null bitmap
    // Three bytes are compared, so the terminator is checked too.
    EXPECT_EQ(std::memcmp(page.data() + 40 + 2 + 248 + 1, "w1", 3), 0);
}

TEST_F(RecordManagerTest, WalksInPhysicalOrderBothWays)
{
    insertWords(40);
    EXPECT_EQ(walk(Mode::Next), words(0, 40));
    auto backwards = words(0, 40);
    std::reverse(backwards.begin(), backwards.end());
    EXPECT_EQ(walk(Mode::Prior), backwards);
}

TEST_F(RecordManagerTest, NavigationResultsAtTheEdges)
{
    NavigationRequest q{.mode = Mode::Next, .bof = true};
    EXPECT_EQ(records_.get(store_, q), Result::Eof);   // empty table

    const auto ids = insertWords(3);
    // Each case gives a start (mode, RowID and flags), the expected result and the RowID the
    // request holds afterwards.
    struct Case { Mode mode; RowId from; bool bof, eof; Result result; RowId at; };
    for (const Case c : {
             // Stepping past either end returns `Eof` or `Bof` and leaves the RowID where it was.
             // `Current` at BOF finds nothing, as do slot 7, which is free with only 3 records,
             // and slot 16, which is past the page's slots.
             Case{Mode::Next, ids[2], false, false, Result::Eof, ids[2]},
             Case{Mode::Prior, ids[0], false, false, Result::Bof, ids[0]},
             Case{Mode::Prior, {}, true, false, Result::Bof, {}},
             Case{Mode::Current, {}, true, false, Result::NotFound, {}},
             Case{Mode::Next, {}, false, true, Result::Eof, {}},
             Case{Mode::Prior, {}, false, true, Result::Found, ids[2]},
             Case{Mode::Next, {}, true, false, Result::Found, ids[0]},
             Case{Mode::Current, ids[1], false, false, Result::Found, ids[1]},
             Case{Mode::Current, {ids[0].pageNo, 7}, false, false, Result::NotFound, {ids[0].pageNo, 7}},
             Case{Mode::Current, {ids[0].pageNo, 16}, false, false, Result::NotFound, {ids[0].pageNo, 16}},
         }) {
        NavigationRequest r{.mode = c.mode, .rowId = c.from, .bof = c.bof, .eof = c.eof};
        EXPECT_EQ(records_.get(store_, r), c.result) << int(c.mode) << " bof " << c.bof << " eof " << c.eof;
        EXPECT_EQ(r.rowId, c.at) << int(c.mode);
        // `bof` is set by a `Bof` result and kept when a request starting at BOF ends `NotFound`;
        // `eof` follows only an `Eof` result.
        EXPECT_EQ(r.bof, c.result == Result::Bof || (c.bof && c.result == Result::NotFound));
        EXPECT_EQ(r.eof, c.result == Result::Eof);
    }
}

TEST_F(RecordManagerTest, NextAndPriorFromADeletedSlot)
{
    const auto ids = insertWords(20);
    ASSERT_TRUE(records_.remove(store_, ids[5]));
    ASSERT_TRUE(records_.remove(store_, ids[15]));

    // A removed slot still works as a starting point: `Next` and `Prior` step to its live
    // neighbours.
    NavigationRequest q{.mode = Mode::Next, .rowId = ids[5]};
    ASSERT_EQ(records_.get(store_, q), Result::Found);
    EXPECT_EQ(q.rowId, ids[6]);
    q = {.mode = Mode::Prior, .rowId = ids[5]};
    ASSERT_EQ(records_.get(store_, q), Result::Found);
    EXPECT_EQ(q.rowId, ids[4]);
    // From the deleted last slot of a page on to the next page, and back.
    q = {.mode = Mode::Next, .rowId = ids[15]};
    // Slot 15 is removed, so `Next` crosses to page two's slot 0, and `Prior` from there skips the
    // empty slot to slot 14.
    ASSERT_EQ(records_.get(store_, q), Result::Found);
    EXPECT_EQ(q.rowId, ids[16]);
    q = {.mode = Mode::Prior, .rowId = ids[16]};
    ASSERT_EQ(records_.get(store_, q), Result::Found);
    EXPECT_EQ(q.rowId, ids[14]);
    wordAt(ids[5], Result::NotFound);
}

TEST_F(RecordManagerTest, PhysicalRecordNumbers)
{
    const auto ids = insertWords(40);
    ASSERT_TRUE(records_.remove(store_, ids[3]));
    // Page one holds 15 records now: the first record of page two is number 16.
    EXPECT_EQ(records_.recordNumber(store_, ids[0]), 1);
    // Numbers are 1-based and physical: with ids[3] gone, ids[4] moves up to number 4.
    EXPECT_EQ(records_.recordNumber(store_, ids[4]), 4);
    EXPECT_EQ(records_.recordNumber(store_, ids[16]), 16);
    EXPECT_EQ(records_.recordNumber(store_, ids[39]), 39);
    for (int n = 1; n <= 39; ++n)
        EXPECT_EQ(records_.recordNumber(store_, records_.rowIdOfNumber(store_, n)), n);
    EXPECT_EQ(records_.rowIdOfNumber(store_, 16), ids[16]);
    // 39 records remain, so 40 is out of range.
    EXPECT_EQ(engineErrorText([&] { records_.rowIdOfNumber(store_, 40); }),
              "Cannot set RecNo greater than RecordCount - Native error: 52006");
}

TEST_F(RecordManagerTest, DeletingTheOnlyRecordOfAPageFreesIt)
{
    const auto ids = insertWords(17);
    const std::int32_t second = ids[16].pageNo;
    // ids[16] is alone on the second page, so removing it frees that page and takes it out of the
    // page index.
    ASSERT_TRUE(records_.remove(store_, ids[16]));
    EXPECT_FALSE(store_.isPageUsed(second));
    EXPECT_EQ(records_.recordCount(), 16);
    // Opens the same page index directly to confirm the freed page is no longer listed.
    BTreePageIndex index(store_, records_.pageIndexRoot(), PageFullness::recordPages(16));
    EXPECT_FALSE(index.find(second));
    EXPECT_EQ(walk(Mode::Next), words(0, 16));

    // The first page is full, so the next insert takes a new page; a freed slot on the first
    // page is taken again once no later page has room.
    const RowId third = insert("x");
    EXPECT_NE(third.pageNo, ids[0].pageNo);
    EXPECT_NE(third.pageNo, second);
    ASSERT_TRUE(records_.remove(store_, ids[7]));
    // With ids[7] removed, page one has a free slot, yet "y" goes to slot 1 of the latest page.
    EXPECT_EQ(insert("y"), (RowId{third.pageNo, 1}));   // the last page is searched first
    ASSERT_TRUE(records_.remove(store_, third));
    ASSERT_TRUE(records_.remove(store_, {third.pageNo, 1}));
    // Once the latest page is emptied and freed, the free slot 7 on page one is reused for "z".
    EXPECT_EQ(insert("z"), ids[7]);
    EXPECT_EQ(wordAt(ids[7]), "z");
}

TEST_F(RecordManagerTest, UpdateAndDeleteOfMissingRecords)
{
    const auto ids = insertWords(2);
    EXPECT_TRUE(records_.update(store_, wordRecord("changed"), ids[1]));
    EXPECT_EQ(wordAt(ids[1]), "changed");
    // Two inserts plus one update give 3; the remove makes 4. The failed update and removes below
    // leave it at 4.
    EXPECT_EQ(records_.updateCount(), 3);
    ASSERT_TRUE(records_.remove(store_, ids[1]));
    EXPECT_FALSE(records_.update(store_, wordRecord("again"), ids[1]));
    EXPECT_FALSE(records_.remove(store_, ids[1]));
    // Slot 16 does not exist on a page, so removing it fails without throwing.
    EXPECT_FALSE(records_.remove(store_, {ids[0].pageNo, 16}));
    EXPECT_EQ(records_.recordCount(), 1);
    EXPECT_EQ(records_.updateCount(), 4);
}

TEST_F(RecordManagerTest, InsertFailureIsReportedByTheResult)
{
    const auto ids = insertWords(1);
    // The page the index offers is not one of this table's record pages any more.
    writeLe<std::int32_t>(store_.raw(ids[0].pageNo), 22, 7);
    // The failed insert leaves the record count unchanged and returns every page handle.
    EXPECT_FALSE(records_.insert(store_, wordRecord("lost")));
    EXPECT_EQ(records_.recordCount(), 1);
    EXPECT_EQ(store_.handlesOut(), 0);
}

TEST_F(RecordManagerTest, PagesOfOtherTablesAreNotReadAsRecords)
{
    const auto ids = insertWords(20);
    writeLe<std::int32_t>(store_.raw(ids[0].pageNo), 22, 7);   // first page: another table's
    NavigationRequest q{.mode = Mode::Next, .rowId = ids[2]};
    // Page one now belongs to table 7, so it is not read as records: `Next` from ids[2] ends at
    // once with `Eof`.
    EXPECT_EQ(records_.get(store_, q), Result::Eof);
    q = {.mode = Mode::Prior, .rowId = ids[2]};
    EXPECT_EQ(records_.get(store_, q), Result::Found);   // taken as EOF: the last record
    EXPECT_EQ(q.rowId, ids[19]);
    wordAt(ids[2], Result::NotFound);

    // With the page check off, the foreign table id is ignored and ids[2] reads normally.
    records_.setPageTestEnabled(false);
    EXPECT_EQ(wordAt(ids[2]), "w2");
}

TEST_F(RecordManagerTest, VerifyAndRebuildThePageIndex)
{
    const auto ids = insertWords(40);
    records_.remove(store_, ids[20]);
    records_.verifyPageIndex(store_);

    // Setting the counters to 41 makes them disagree with the 39 records the page index holds,
    // which verification reports with both counts.
    records_.setCounters(41, 0);
    EXPECT_EQ(engineErrorText([&] { records_.verifyPageIndex(store_); }),
              "Invalid table RecordPageIndex or MostUpdated. RecordPageIndex.RecordCount=39, "
              "MostUpdated.RecordCount=41 - Native error: 52008");

    const std::int32_t oldRoot = records_.pageIndexRoot();
    // A freed page that still looks like ours must not come back.
    const RowId lone = insert("lone");
    records_.remove(store_, lone);
    // Rebuilding scans the store for this table's pages and writes a new index root. It counts 39
    // records, and walk order is unchanged apart from the removed w20.
    records_.rebuildPageIndex(store_, "words");
    EXPECT_NE(records_.pageIndexRoot(), oldRoot);
    EXPECT_EQ(records_.recordCount(), 39);
    records_.verifyPageIndex(store_);
    auto expected = words(0, 40);
    expected.erase(expected.begin() + 20);
    EXPECT_EQ(walk(Mode::Next), expected);
}

TEST_F(RecordManagerTest, EmptyingAndDroppingFreeEveryPage)
{
    insertWords(40);
    const std::size_t before = store_.pageCount();
    records_.freeAll(store_);
    // The 40 records fill 16 + 16 + 8 slots on three pages; `freeAll` frees those three and keeps
    // the index root.
    EXPECT_EQ(store_.pageCount(), before - 3);
    EXPECT_EQ(records_.recordCount(), 0);
    EXPECT_EQ(walk(Mode::Next), std::vector<std::string>{});
    insertWords(3);
    records_.drop(store_);
    // `drop` frees the root as well, leaving no pages and the root at -1.
    EXPECT_EQ(store_.pageCount(), 0u);
    EXPECT_EQ(records_.pageIndexRoot(), -1);
}

TEST(DiskRecordManager, RecordLargerThanAPageCannotMakeATable)
{
    FieldDefs fields;
    testsupport::addField(fields, "Big", 29, 4054);   // BYTES: 4055 bytes + 1 bitmap byte
    const RecordLayout layout(fields);
    // The record needs 4056 bytes, the whole data size passed in, and construction throws 52001.
    EXPECT_EQ(engineErrorText([&] { DiskRecordManager(layout, 4056, 1, -1); }),
              "Cannot create table. Record is too large to fit in current database page. Please "
              "increase page size of database file or decrease record size - Native error: 52001");
}

TEST_F(RecordManagerTest, RecordIndexReadsLongKeysThroughTheRecords)
{
    // Two words that agree in the 20 characters the index keeps: only the records tell them
    // apart.
    const std::string a = "internationalisation of words";
    const std::string b = "internationalisation of terms";
    IndexDef def;
    def.name = "Word";
    def.unique = true;
    def.columns.push_back({.fieldName = "Word"});
    // The source lets the index load full records by RowID for comparisons beyond the stored key
    // prefix.
    RecordManagerSource source(records_, store_);
    BTreeRecordIndex index(store_, fields_, def, &source);
    index.create();
    for (const std::string& word : {a, b})
        index.insertEntry(wordRecord(word), insert(word));
    // Each of the two words already has an entry, so neither is unique even though their stored
    // prefixes are equal. The third word differs from both only after the prefix and is unique.
    EXPECT_FALSE(index.isUnique(wordRecord(a)));
    EXPECT_FALSE(index.isUnique(wordRecord(b)));
    EXPECT_TRUE(index.isUnique(wordRecord("internationalisation of names")));
}

TEST(PageStore, APageTakenForReadingOnlyCannotBeMarkedChanged)
{
    testsupport::MemoryPageStore store;
    const std::int32_t pageNo = store.addPage(SmallRecordPage::kPageType).pageNo();
    // `peekPage` gives a read-only handle, so marking it changed throws. A handle from `getPage`
    // may be marked changed.
    PageHandle peeked = store.peekPage(pageNo);
    EXPECT_THROW(peeked.markDirty(), std::logic_error);
    PageHandle taken = store.getPage(pageNo);
    EXPECT_NO_THROW(taken.markDirty());
}
