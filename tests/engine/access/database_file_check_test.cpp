/*
 * Tests the file checker by building a 20-word dictionary through the table objects, then damaging
 * it below them through StoredTable, which opens the stored pages, header and record manager in
 * its own session and commits the change. Each test compares the problem strings reported for the
 * one table. The kinds of damage are a header record count off by one, a record whose index entry
 * is deleted, a record removed while its index entry stays, and two entries swapped on the index
 * root page.
 */
#include "engine/access/database_file_check.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/access/database.h"
#include "engine/access/disk_storage.h"
#include "engine/access/table.h"
#include "engine/core/byte_order.h"
#include "engine/file/disk_database_data.h"
#include "engine/file/internal_db_transacted_access_file.h"
#include "engine/storage/btree_record_index.h"
#include "engine/storage/disk_record_manager.h"
#include "engine/storage/record_layout.h"
#include "engine/storage/record_manager_source.h"
#include "engine/storage/session_page_store.h"
#include "engine/storage/table_header.h"
#include "engine/support/temp_dir.h"

using namespace engine;
using testing_support::TempDir;

namespace {

// A dictionary file of 20 words made through the table objects.
std::string makeDictionary(const TempDir& dir)
{
    const std::string file = dir.file("dict.abs");
    DiskStorageProvider disk;
    Database db("Database2", disk);
    db.setDatabaseFileName(file);
    db.setDatabaseName("check");
    db.createDatabaseFile();
    Table t("Table2");
    t.setDatabaseName("check");
    t.setTableName("dictionary");
    t.fieldDefs = {{.name = "Word", .type = FieldType::String, .size = 240},
                   {.name = "Transl", .type = FieldType::FmtMemo}};
    t.indexDefs = {{.name = "Word", .fields = "Word", .unique = true}};
    t.createTable();
    t.open();
    // Keys run word100 to word119, which sort in the order they are inserted; translations grow by
    // 50 characters per record, from 100 to 1050.
    for (int i = 0; i < 20; ++i)
        t.insertValues({"word" + std::to_string(100 + i), std::string(100 + i * 50, 't')});
    db.close();
    return file;
}

// The stored table "dictionary" opened below the table objects, to damage it on purpose; the
// changes last when `commit` is called.
class StoredTable {
public:
    // Connects its own session, then reads the table's list entry to open the metadata and
    // most-updated internal files. The decoded metadata gives the field layout and the record page
    // index root, and the decoded header gives the counters the record manager starts from. The
    // order matters: the layout needs meta, the record manager needs the layout and the page
    // store, and the source needs the record manager.
    explicit StoredTable(const std::string& file) : db_(settingsFor(file))
    {
        db_.connectSession(session_);
        pages = std::make_unique<SessionPageStore>(db_.pageManager(), session_.id);
        mostUpdated_ = std::make_unique<InternalDBTransactedAccessFile>(db_.pageManager(), PageType::TableMostUpdated);
        const TableListRecord rec = db_.getTableInfo("dictionary");
        mostUpdated_->openInternalFile(rec.mostUpdatedFile);
        InternalDBTransactedAccessFile metadata(db_.pageManager(), PageType::TableMetaData);
        metadata.openInternalFile(rec.metadataFile);
        meta = TableMetadata::decode(metadata.readAll(session_.id, true));
        header = TableHeader::decode(mostUpdated_->readAll(session_.id, true));
        layout = std::make_unique<RecordLayout>(meta.fields);
        records = std::make_unique<DiskRecordManager>(*layout, pages->pageDataSize(), rec.tableId,
                                                      meta.recordPageIndexRoot);
        records->setCounters(header.recordCount, header.updateCount);
        source = std::make_unique<RecordManagerSource>(*records, *pages);
    }
    ~StoredTable() { db_.disconnectSession(session_); }

    // The RowID of record number `n` in physical order; the record goes to `record`.
    RowId row(std::int64_t n, std::vector<std::byte>& record)
    {
        const RowId r = records->rowIdOfNumber(*pages, n);
        // The buffer is sized to the in-memory record before it is read, so the record can be
        // handed to the index to find its entry.
        record.resize(static_cast<std::size_t>(layout->memoryRecordSize()));
        source->readRecord(r, record);
        return r;
    }
    // Builds a new index object over the Word index that makeDictionary defines, on the same
    // session page store as the records, so its edits are committed with theirs.
    BTreeRecordIndex wordIndex() { return BTreeRecordIndex(*pages, meta.fields, meta.indexes[0], source.get()); }
    void saveHeader(const TableHeader& h)
    {
        // Only the header's copy of the counters changes; the record page index keeps its own
        // count, which the record count test makes disagree.
        const auto bytes = h.encode();
        mostUpdated_->writeFile(session_.id, bytes, 0, 0);
    }
    void commit() { db_.commit(session_.id, false); }

private:
    static DatabaseSettings settingsFor(const std::string& file)
    {
        DatabaseSettings s;
        s.fileName = file;
        return s;
    }

    DiskDatabaseData db_;
    SessionConnection session_;
    std::unique_ptr<InternalDBTransactedAccessFile> mostUpdated_;

public:
    std::unique_ptr<SessionPageStore> pages;
    TableMetadata meta;
    TableHeader header;
    std::unique_ptr<RecordLayout> layout;
    std::unique_ptr<DiskRecordManager> records;
    std::unique_ptr<RecordManagerSource> source;
};

std::vector<std::string> problemsOf(const std::string& file)
{
    DatabaseFileSettings s;
    s.fileName = file;
    const DatabaseCheckResult r = checkDatabaseFile(s);
    EXPECT_TRUE(r.fileProblems.empty());
    EXPECT_EQ(r.tables.size(), 1u);
    return r.tables.empty() ? std::vector<std::string>{} : r.tables[0].problems;
}

std::string rowText(RowId r)
{
    // Formats a RowID the way the checker's messages name it.
    return "page " + std::to_string(r.pageNo) + " slot " + std::to_string(r.slot);
}

} // namespace

TEST(DatabaseFileCheck, ASoundFileHasNoProblems)
{
    TempDir dir;
    const std::string file = makeDictionary(dir);
    DatabaseFileSettings s;
    s.fileName = file;
    const DatabaseCheckResult r = checkDatabaseFile(s);
    // recordsFound counts the records reached, and recordCount is the header's count; here both
    // are 20.
    EXPECT_TRUE(r.sound());
    ASSERT_EQ(r.tables.size(), 1u);
    EXPECT_EQ(r.tables[0].table, "dictionary");
    EXPECT_EQ(r.tables[0].recordsFound, 20);
    EXPECT_EQ(r.tables[0].recordCount, 20);
}

TEST(DatabaseFileCheck, ARecordCountThatDisagreesWithTheRecords)
{
    TempDir dir;
    const std::string file = makeDictionary(dir);
    {
        StoredTable t(file);
        TableHeader h = t.header;
        // Only the header claims 21, so both the record page index disagreement and the mismatch
        // with the counted records are reported.
        h.recordCount = 21;
        t.saveHeader(h);
        t.commit();
    }
    const auto problems = problemsOf(file);
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0], "record page index: Invalid table RecordPageIndex or MostUpdated. "
                           "RecordPageIndex.RecordCount=20, MostUpdated.RecordCount=21 - Native error: 52008");
    EXPECT_EQ(problems[1], "RecordCount is 21, but 20 records were found");
}

TEST(DatabaseFileCheck, ARecordWithoutItsIndexEntry)
{
    TempDir dir;
    const std::string file = makeDictionary(dir);
    RowId lost;
    {
        StoredTable t(file);
        std::vector<std::byte> record;
        // Record 7 keeps its data but loses its Word entry, leaving 19 entries against 20 records.
        lost = t.row(7, record);
        t.wordIndex().deleteEntry(record, lost);
        t.commit();
    }
    const auto problems = problemsOf(file);
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0], "record at " + rowText(lost) + " has no entry in index 'Word'");
    EXPECT_EQ(problems[1], "index 'Word' holds 19 entries for 20 records");
}

TEST(DatabaseFileCheck, AnIndexEntryWithoutItsRecord)
{
    TempDir dir;
    const std::string file = makeDictionary(dir);
    RowId gone;
    {
        StoredTable t(file);
        std::vector<std::byte> record;
        gone = t.row(3, record);
        // The record goes but its index entry stays; the header is lowered to 19 so it agrees with
        // the records, and only the index disagrees.
        ASSERT_TRUE(t.records->remove(*t.pages, gone));
        TableHeader h = t.header;
        h.recordCount = 19;
        t.saveHeader(h);
        t.commit();
    }
    const auto problems = problemsOf(file);
    ASSERT_EQ(problems.size(), 2u) << testing::PrintToString(problems);
    // Only the start and the end of the message are compared, since the middle names the entry.
    EXPECT_TRUE(problems[0].starts_with("index 'Word': entry ")) << problems[0];
    EXPECT_TRUE(problems[0].ends_with(" points to " + rowText(gone) + ", where no record is")) << problems[0];
    EXPECT_EQ(problems[1], "index 'Word' holds 20 entries for 19 records");
}

TEST(DatabaseFileCheck, ADamagedIndexPage)
{
    TempDir dir;
    const std::string file = makeDictionary(dir);
    std::int32_t root = -1;
    {
        StoredTable t(file);
        root = t.meta.indexes[0].rootPageNo;
        PageHandle page = t.pages->getPage(root);
        // The root is the only leaf; its first two entries change places, so it is out of order.
        const auto data = page.data();
        // The key size and the offset of the first entry are read from fixed places in the page;
        // each entry takes 6 more bytes when byte 11 is not zero.
        const std::size_t keySize = readLe<std::uint16_t>(data, 12);
        const std::size_t entrySize = keySize + RowId::kStoredSize + (data[11] != std::byte{0} ? 6 : 0);
        const std::size_t first = 18 + readLe<std::uint16_t>(data, 16);
        // The two adjacent entries are the same size, so swapping them keeps the page's structure
        // but breaks its key order.
        std::swap_ranges(data.begin() + first, data.begin() + first + entrySize, data.begin() + first + entrySize);
        page.markDirty();
        page.release();
        t.commit();
    }
    const auto problems = problemsOf(file);
    // Other problems may follow; only the first is checked, for the integrity error and the root
    // page number.
    ASSERT_FALSE(problems.empty());
    EXPECT_TRUE(problems[0].starts_with("index 'Word': Index integrity error.")) << problems[0];
    EXPECT_NE(problems[0].find("PageNo=" + std::to_string(root)), std::string::npos) << problems[0];
}
