/*
 * Exercises DiskTableData on a two-field word table, kept in pages in memory: a 240-character
 * "Word" string with a unique index, and a formatted memo "Transl". The fixture builds the
 * definitions and the table's structures. Tests then drive the table through small helpers: add
 * inserts one word with its memo, setWord and wordOf write and read the string straight in the
 * memory record at the layout's offset, walk reads every record from one end, and at and step hold
 * and move a cursor in index order. The tests compare record order with index order, and check the
 * unique constraint, search, update, delete, and a held cursor following changes made through
 * other cursors.
 */
#include "engine/storage/disk_table_data.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "engine/core/text_codec.h"
#include "engine/storage/table_definition_builder.h"
#include "engine/support/memory_page_store.h"

using namespace engine;

namespace {

// Table files over pages kept in memory; commits are immediate, so rollback is not
// exercised here (the disk database's tests cover it).
class MemoryTableFiles : public TableFiles {
public:
    // Every table id gets the same store, so all of the table's pages land in this one memory
    // store.
    PageStore& pages(std::int32_t) override { return store; }
    // The encoded header is kept so a test can decode it and check what the table last saved.
    void saveHeader(std::int32_t, const TableHeader& h) override { header = h.encode(); }
    void saveMetadata(std::int32_t, const TableMetadata& m) override { meta = m.encode(); }
    // Commits are only counted; after four inserts the count is 4, one commit per insert.
    void commit(std::int32_t) override { ++commits; }
    void rollback(std::int32_t) override { ++rollbacks; }

    testsupport::MemoryPageStore store;
    std::vector<std::byte> header, meta;
    int commits = 0, rollbacks = 0;
};

class DiskTableDataTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Ids are handed out from 1 upward, one each time buildTableDefinitions calls the lambda.
        ObjectId next = 1;
        const ClientFieldDef fields[] = {{.name = "Word", .type = FieldType::String, .size = 240},
                                         {.name = "Transl", .type = FieldType::FmtMemo}};
        const ClientIndexDef indexes[] = {{.name = "Word", .fields = "Word", .unique = true}};
        auto meta = buildTableDefinitions("dictionary", 100, fields, indexes, [&] { return next++; });
        // 4056 is the page data size, the figure the small-record-page tests give for 4096-byte
        // pages; the stored record here is 1 bitmap byte + 241 + 6 = 248 bytes, so 16 fit on a
        // page.
        table = std::make_unique<DiskTableData>("dictionary", 100, std::move(meta), files, 4056);
        table->createStructures(0);
    }

    // Returns insert's result code. The memo (field 1) is written before insert so it goes in with
    // the record, and the record is released whatever insert returned.
    int add(const std::string& word, const std::string& transl)
    {
        TableCursor c;
        c.record = table->newRecord();
        setWord(c, word);
        table->writeBlob(c, 1, std::as_bytes(std::span(transl.data(), transl.size())));
        const int r = table->insert(c);
        table->releaseRecord(c, true);
        return r;
    }

    void setWord(TableCursor& c, const std::string& word)
    {
        // The field is 241 bytes in memory. Zeroing it first leaves no tail of an earlier, longer
        // word, and the zero after the text is where wordOf stops. The null bit is cleared last so
        // the field counts as set.
        const std::string stored = encode8bit(word);
        const auto at = static_cast<std::size_t>(table->layout().memoryOffset(0));
        std::memset(c.record.data() + at, 0, 241);
        std::memcpy(c.record.data() + at, stored.data(), stored.size());
        RecordLayout::setNull(c.record, 0, false);
    }

    std::string wordOf(const TableCursor& c) const
    {
        // strnlen stops at 241 bytes, so a field with no zero in it still yields at most its full
        // width before it is decoded from the stored encoding.
        const auto* p = reinterpret_cast<const char*>(c.record.data() + table->layout().memoryOffset(0));
        return decode8bit(std::string_view(p, strnlen(p, 241)));
    }

    // Index -1 walks in record order and 0 in the "Word" index order. Setting bof for Next and eof
    // for Prior puts the fresh cursor before the first or after the last record, so stepping reads
    // every record until getRecord stops finding one.
    std::vector<std::string> walk(int index, NavigationRequest::Mode mode)
    {
        TableCursor c;
        c.activeIndex = index;
        c.bof = mode == NavigationRequest::Mode::Next;
        c.eof = !c.bof;
        std::vector<std::string> out;
        while (table->getRecord(c, mode) == NavigationRequest::Result::Found)
            out.push_back(wordOf(c));
        table->releaseRecord(c, true);
        return out;
    }

    // A cursor in index order on `word`.
    TableCursor at(const std::string& word)
    {
        // The key is a full record with only Word set, and keySearch matches on one key field. A
        // missing word is reported, and the cursor is returned either way.
        TableCursor key;
        key.record = table->newRecord();
        setWord(key, word);
        TableCursor c;
        c.activeIndex = 0;
        EXPECT_TRUE(table->keySearch(c, key.record, 1, SeekCondition::Equal)) << word;
        return c;
    }

    std::string step(TableCursor& c, NavigationRequest::Mode mode)
    {
        // "(end)" is not a word any test stores, so it marks a step that found nothing.
        return table->getRecord(c, mode) == NavigationRequest::Result::Found ? wordOf(c) : "(end)";
    }

    MemoryTableFiles files;
    std::unique_ptr<DiskTableData> table;
};

// Zero-padded to three digits so string order matches number order: numbered("w", 7) gives "w007",
// and numbered("w011-", 12) gives "w011-012", which sorts between "w011" and "w012". The longest
// text used, "w011-149", fits in 16 bytes with its terminator.
std::string numbered(const char* prefix, int n)
{
    char text[16];
    std::snprintf(text, sizeof text, "%s%03d", prefix, n);
    return text;
}

} // namespace

TEST_F(DiskTableDataTest, InsertsWalkInBothOrders)
{
    for (const char* w : {"house", "apple", "дом", "cat"})
        ASSERT_EQ(add(w, std::string("{\\rtf1 ") + w + "}"), table_result::Done);
    EXPECT_EQ(table->recordCount(), 4);
    // Record order keeps the insert order. Index order puts the Cyrillic word first, as the
    // collation sorts Cyrillic before Latin, and Prior gives the exact reverse.
    EXPECT_EQ(walk(-1, NavigationRequest::Mode::Next), (std::vector<std::string>{"house", "apple", "дом", "cat"}));
    EXPECT_EQ(walk(0, NavigationRequest::Mode::Next), (std::vector<std::string>{"дом", "apple", "cat", "house"}));
    EXPECT_EQ(walk(0, NavigationRequest::Mode::Prior), (std::vector<std::string>{"house", "cat", "apple", "дом"}));
    // The stored header holds the count saved with the last commit.
    EXPECT_EQ(TableHeader::decode(files.header).recordCount, 4);
    EXPECT_EQ(files.commits, 4);
}

TEST_F(DiskTableDataTest, DuplicateWordIsRefusedByTheUniqueConstraint)
{
    ASSERT_EQ(add("house", "a"), table_result::Done);
    TableCursor c;
    c.record = table->newRecord();
    setWord(c, "house");
    // This second insert writes no memo. It fails on the unique index and leaves its text in
    // lastError, and the record count stays 1.
    EXPECT_EQ(table->insert(c), table_result::CheckFailed);
    EXPECT_EQ(c.lastError,
              "Constraint unique 'C_Unique$Word' violated. Duplicate found. - Native error: 30320");
    EXPECT_EQ(table->recordCount(), 1);
}

TEST_F(DiskTableDataTest, SearchUpdateAndDelete)
{
    for (const char* w : {"house", "apple", "cat", "dog"})
        add(w, std::string("{\\rtf1 ") + w + "}");
    TableCursor c;
    c.activeIndex = 0;
    std::vector<std::byte> key = table->newRecord();
    TableCursor k;
    k.record = key;
    setWord(k, "co");
    // "co" falls after "cat" and before "dog", so a greater-or-equal search lands on "dog".
    EXPECT_TRUE(table->keySearch(c, k.record, 1, SeekCondition::GreaterOrEqual));
    EXPECT_EQ(wordOf(c), "dog");
    setWord(k, "cat");
    ASSERT_TRUE(table->keySearch(c, k.record, 1, SeekCondition::Equal));
    EXPECT_EQ(table->recNo(c), 2);
    const auto blob = table->readBlob(c, 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(blob.data()), blob.size()), "{\\rtf1 cat}");

    // Update the memo only: the index keeps its entry.
    ASSERT_EQ(table->beginEdit(c), table_result::Done);
    // update is given the record as it was before the edit, copied after beginEdit and before any
    // change.
    const std::vector<std::byte> original = c.record;
    const std::string changed = "{\\rtf1 котка}";
    table->writeBlob(c, 1, std::as_bytes(std::span(changed.data(), changed.size())));
    ASSERT_EQ(table->update(c, original), table_result::Done);
    table->releaseRecord(c, true);
    // After the record is released, Current reads it again, so the memo below is read back through
    // the table.
    ASSERT_EQ(table->getRecord(c, NavigationRequest::Mode::Current), NavigationRequest::Result::Found);
    const auto back = table->readBlob(c, 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.data()), back.size()), changed);
    EXPECT_EQ(walk(0, NavigationRequest::Mode::Next), (std::vector<std::string>{"apple", "cat", "dog", "house"}));
    EXPECT_EQ(walk(-1, NavigationRequest::Mode::Next), (std::vector<std::string>{"house", "apple", "cat", "dog"}));

    // Rename the word: the index follows.
    const std::vector<std::byte> before = c.record;
    setWord(c, "zebra");
    ASSERT_EQ(table->update(c, before), table_result::Done);
    // cat's place in record order is unchanged; only its index entry moves, from second to last.
    EXPECT_EQ(walk(-1, NavigationRequest::Mode::Next), (std::vector<std::string>{"house", "apple", "zebra", "dog"}));
    EXPECT_EQ(walk(0, NavigationRequest::Mode::Prior), (std::vector<std::string>{"zebra", "house", "dog", "apple"}));
    EXPECT_EQ(walk(0, NavigationRequest::Mode::Next), (std::vector<std::string>{"apple", "dog", "house", "zebra"}));

    // Deleting the last record in index order leaves the new last one current.
    ASSERT_EQ(table->remove(c), table_result::Done);
    // zebra was last in index order, so after remove the cursor rests on house, the new last.
    EXPECT_EQ(wordOf(c), "house");
    EXPECT_EQ(table->recordCount(), 3);
    table->releaseRecord(c, true);
}

TEST_F(DiskTableDataTest, IndexStepsFollowWhatOtherCursorsChanged)
{
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(add(numbered("w", i), "t"), table_result::Done);
    // The cursor is placed on w010 through the index before the many inserts below.
    TableCursor c = at("w010");
    ASSERT_EQ(step(c, NavigationRequest::Mode::Next), "w011");

    // Enough words between w011 and w012 to split the leaf the cursor's position runs through.
    for (int i = 0; i < 150; ++i)
        ASSERT_EQ(add(numbered("w011-", i), "t"), table_result::Done);
    // The cursor was positioned before the inserts, yet Next still yields the first of the new
    // words, which all sort between w011 and w012 because "w011" is their prefix.
    EXPECT_EQ(step(c, NavigationRequest::Mode::Next), "w011-000");
    EXPECT_EQ(step(c, NavigationRequest::Mode::Prior), "w011");
    EXPECT_EQ(step(c, NavigationRequest::Mode::Prior), "w010");

    TableCursor other = at("w009");
    // w009 is removed through a second cursor while c stays on w010.
    ASSERT_EQ(table->remove(other), table_result::Done);
    table->releaseRecord(other, true);
    // c steps past the removed w009 and lands on w008.
    EXPECT_EQ(step(c, NavigationRequest::Mode::Prior), "w008");
    table->releaseRecord(c, true);
}
