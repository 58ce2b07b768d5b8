/*
 * Runs each behaviour of the table and database objects twice, once over a memory storage provider
 * and once over a disk one, and expects the same results. Each fixture gets its own temporary
 * directory and database file. SetUp creates the "dictionary" table (unique index "Word") and
 * leaves `table` named but closed, with no index. Tests open it, fill it and drive it: navigation,
 * key searches and locate, duplicates, editing, data links, repair, whole-table changes through
 * DatabaseStorage, and transactions. One disk-only test damages a file by hand to force a repair
 * on open.
 */
#include "engine/access/table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "engine/access/access_error.h"
#include "engine/access/database.h"
#include "engine/access/disk_storage.h"
#include "engine/access/memory_storage.h"
#include "engine/core/engine_error.h"

using namespace engine;

namespace {

enum class Where { Memory, Disk };

// A database object "diction" over a file holding the dictionary table, in memory or on disk:
// the table objects must behave the same over both.
class TableTest : public testing::TestWithParam<Where> {
protected:
    // The directory name joins the process id and a counter that grows with every fixture, so
    // tests and concurrent runs never share a file. provider is declared after memory and disk, so
    // both exist when it is bound to one of them, and db is built after provider.
    TableTest()
        : dir(std::filesystem::temp_directory_path() /
              ("vokabo-table-" + std::to_string(::getpid()) + "-" + std::to_string(counter++))),
          provider(GetParam() == Where::Memory ? static_cast<StorageProvider&>(memory)
                                               : static_cast<StorageProvider&>(disk)),
          db("Database2", provider)
    {
        std::filesystem::create_directories(dir);
        file = (dir / "dict.abs").string();
    }
    // remove_all is given an error_code so that a failure to delete the directory does not throw
    // out of the destructor.
    ~TableTest() override
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // The database stays connected after the table is created. The table gets no index here, so
    // unless a test sets one it reads in natural order, as NavigationAndIndexOrder's first check
    // shows.
    void SetUp() override
    {
        db.setDatabaseFileName(file);
        db.setDatabaseName("diction");
        db.createDatabaseFile();
        Table creator("Creator");
        creator.setDatabaseName("diction");
        creator.setTableName("dictionary");
        creator.fieldDefs = {{.name = "Word", .type = FieldType::String, .size = 240},
                             {.name = "Transl", .type = FieldType::FmtMemo}};
        creator.indexDefs = {{.name = "Word", .fields = "Word", .unique = true}};
        creator.createTable();
        table.setDatabaseName("diction");
        table.setTableName("dictionary");
    }

    void fill(std::initializer_list<const char*> words)
    {
        for (const char* w : words)
            table.insertValues({w, std::string("{\\rtf1 ") + w + "}"});
    }

    // Leaves the cursor past the end. The field is asked for as "word", which works because field
    // names are matched ignoring case.
    std::vector<std::string> wordsInOrder()
    {
        std::vector<std::string> out;
        for (table.first(); !table.eof(); table.next())
            out.push_back(table.fieldNamed("word").asString());
        return out;
    }

    static inline int counter = 0;
    std::filesystem::path dir;
    std::string file;
    MemoryStorageProvider memory;
    DiskStorageProvider disk;
    StorageProvider& provider;
    Database db;
    Table table{"Table2"};
};

// The name generator gives the instantiations the readable suffixes Memory and Disk.
INSTANTIATE_TEST_SUITE_P(Storage, TableTest, testing::Values(Where::Memory, Where::Disk),
                         [](const auto& info) { return info.param == Where::Memory ? "Memory" : "Disk"; });

std::string errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

} // namespace

TEST_P(TableTest, OpensWithIndexNameIgnoringCase)
{
    table.setIndexName("word");
    table.open();
    EXPECT_EQ(table.state(), TableState::Browse);
    // On an empty table the cursor is at both ends at once.
    EXPECT_TRUE(table.bof() && table.eof());
    EXPECT_EQ(table.recordCount(), 0);
    // Field lookup ignores case but reports the name as defined.
    EXPECT_EQ(table.fieldNamed("transl").fieldName(), "Transl");
}

TEST_P(TableTest, OpenFailures)
{
    struct Case {
        std::string database, table, index, message;
    };
    // In order, the cases are: a blank database name; a table name of spaces only, which counts as
    // missing; an unknown table; and an unknown index. Each case uses a fresh Table, so one failed
    // open cannot affect the next.
    for (const Case& c : {
             Case{"", "dictionary", "", "Table2: DatabaseName property is blank"},
             Case{"diction", "  ", "", "Table2: Missing TableName property"},
             Case{"diction", "nothere", "", "Table 'nothere' not exists. - Native error: 30396"},
             Case{"diction", "dictionary", "nope", "Cannot find index nope - Native error: 10325"},
         }) {
        Table t("Table2");
        t.setDatabaseName(c.database);
        t.setTableName(c.table);
        t.setIndexName(c.index);
        EXPECT_EQ(errorOf([&] { t.open(); }), c.message);
        EXPECT_FALSE(t.active());
    }
    Database missing("Database1", provider);
    missing.setDatabaseName("base");
    missing.setDatabaseFileName("/no/such.abs");
    EXPECT_EQ(errorOf([&] { missing.open(); }), "Database1: Database file '/no/such.abs' does not exist");
    // A failed open of a missing file does not create it.
    EXPECT_FALSE(provider.fileExists("/no/such.abs"));
    Database duplicate("Database3", provider);
    // Database names clash ignoring case: "DICTION" collides with db's "diction", and
    // setDatabaseName itself throws.
    EXPECT_EQ(errorOf([&] { duplicate.setDatabaseName("DICTION"); }), "Database3: Duplicate database name 'DICTION'");
}

TEST_P(TableTest, NavigationAndIndexOrder)
{
    table.open();
    fill({"house", "apple", "дом", "cat"});
    // With no index, records come back in insertion order.
    EXPECT_EQ(wordsInOrder(), (std::vector<std::string>{"house", "apple", "дом", "cat"}));
    table.setIndexName("Word");
    // Bulgarian order: Cyrillic before Latin.
    EXPECT_EQ(wordsInOrder(), (std::vector<std::string>{"дом", "apple", "cat", "house"}));
    table.last();
    // last() also sets eof, and recNo is 4 for the fourth record.
    EXPECT_TRUE(table.eof());
    EXPECT_EQ(table.recNo(), 4);
    table.next();   // already at the end: stays
    EXPECT_EQ(table.fieldNamed("Word").asString(), "house");
    table.prior();
    EXPECT_EQ(table.fieldNamed("Word").asString(), "cat");
    // A record number beyond the count leaves the cursor where it was.
    table.setRecNo(99);
    EXPECT_EQ(table.recNo(), 4);
}

TEST_P(TableTest, KeySearches)
{
    table.setIndexName("word");
    table.open();
    fill({"house", "apple", "cat", "dog"});
    table.first();
    EXPECT_TRUE(table.seekKey({"cat"}));
    EXPECT_EQ(table.fieldNamed("Word").asString(), "cat");
    EXPECT_FALSE(table.seekKey({"Cat"}));   // case-sensitive index
    EXPECT_EQ(table.fieldNamed("Word").asString(), "cat");
    // seekNearest lands on the first key not less than the one given: "co" sorts after "cat" and
    // before "dog".
    table.seekNearest({"co"});
    EXPECT_EQ(table.fieldNamed("Word").asString(), "dog");
    // A key beyond every stored one leaves the cursor on the last key, house.
    table.seekNearest({"zzz"});
    EXPECT_EQ(table.fieldNamed("Word").asString(), "house");
    Table plain("Table1");
    plain.setDatabaseName("diction");
    plain.setTableName("dictionary");
    plain.open();
    // Table1 opens without an index, so key searches are refused.
    EXPECT_EQ(errorOf([&] { plain.seekKey({"cat"}); }), "Table1: No index currently active");
}

TEST_P(TableTest, DuplicatesAreRefusedQuietlyOrLoudly)
{
    table.open();
    int afterPosts = 0;
    table.afterPost = [&](Table&) { ++afterPosts; };
    fill({"house", "cat"});
    table.first();
    table.insertValues({"house", "again"});
    EXPECT_EQ(table.recordCount(), 2);
    // afterPost runs three times although only two records are stored: the quietly refused
    // insertValues still reaches it.
    EXPECT_EQ(afterPosts, 3);
    EXPECT_EQ(table.fieldNamed("Word").asString(), "house") << "the previous record stays current";
    EXPECT_EQ(table.state(), TableState::Browse);

    table.append();
    table.fieldNamed("Word").setAsString("cat");
    EXPECT_EQ(errorOf([&] { table.post(); }),
              "Engine Error # -8 Constraint unique 'C_Unique$Word' violated. Duplicate found. - Native error: 30320");
    EXPECT_EQ(table.state(), TableState::Insert);
    table.cancel();
    EXPECT_EQ(table.recordCount(), 2);
}

TEST_P(TableTest, EditPostCancelDelete)
{
    table.setIndexName("word");
    table.open();
    fill({"a", "b", "c"});
    table.first();
    table.edit();
    table.fieldNamed("Transl").setAsString("{\\rtf1 new}");
    table.next();   // browse-mode rule posts the change
    table.first();
    EXPECT_EQ(table.fieldNamed("Transl").asString(), "{\\rtf1 new}");
    table.edit();
    table.fieldNamed("Transl").setAsString("dropped");
    table.cancel();
    EXPECT_EQ(table.fieldNamed("Transl").asString(), "{\\rtf1 new}");

    table.last();
    table.deleteRecord();   // the last record in order: the new last one becomes current
    EXPECT_EQ(table.fieldNamed("Word").asString(), "b");
    table.first();
    // After a is deleted, b becomes current, so the second delete removes b and empties the table.
    table.deleteRecord();
    table.deleteRecord();
    EXPECT_EQ(table.recordCount(), 0);
    EXPECT_TRUE(table.bof());
    table.edit();   // on an empty table: starts an insertion
    EXPECT_EQ(table.state(), TableState::Insert);
    // A record still being inserted has no record number, shown as -1.
    EXPECT_EQ(table.recNo(), -1);
}

TEST_P(TableTest, ClosingTheDatabaseClosesItsTables)
{
    table.open();
    fill({"x", "y"});
    table.next();
    // The saved position is y, and restorePosition returns there from first.
    table.savePosition();
    table.first();
    table.restorePosition();
    EXPECT_EQ(table.fieldNamed("Word").asString(), "y");
    db.close();
    EXPECT_FALSE(table.active());
    db.open();
    EXPECT_FALSE(table.active()) << "reopening the database does not reopen its tables";
    db.setDatabaseFileName(file);
    EXPECT_TRUE(db.connected()) << "the same file name changes nothing";
}

namespace {

struct Recorder : DataLink {
    int sets = 0, records = 0, states = 0;
    void dataSetChanged() override { ++sets; }
    void recordChanged(const Field*) override { ++records; }
    void stateChanged() override { ++states; }
};

} // namespace

TEST_P(TableTest, LinksHearMovesEditsAndStates)
{
    Recorder r;
    table.addLink(r);
    table.open();
    fill({"a", "b"});
    const int sets = r.sets;
    table.first();
    table.next();
    EXPECT_GT(r.sets, sets);
    table.edit();
    table.fieldNamed("Word").setAsString("bb");
    // One field change gives exactly one record notification.
    EXPECT_EQ(r.records, 1);
    table.post();
    // At least edit and post each announce a state change.
    EXPECT_GE(r.states, 2);
    {
        // gone is destroyed at the end of this block while still added to the table. The next move
        // only works because a destroyed link is no longer called.
        Recorder gone;
        table.addLink(gone);
    }
    table.first();   // a destroyed link is no longer called
}

TEST_P(TableTest, RepairCopiesEveryTableIntoAFreshFile)
{
    if (GetParam() == Where::Disk)
        GTEST_SKIP() << "marking a file as not closed correctly is an in-memory test hook";
    table.open();
    fill({"one", "two", "three"});
    db.close();
    // The file is closed first, so the flag is seen by the next open.
    memory.markNotClosedCorrectly(file);
    int asked = 0;
    std::vector<int> progress;
    // confirmRepair is asked once and agrees. Progress arrives as 0 and 100, and returning true
    // lets the repair go on.
    db.confirmRepair = [&] { ++asked; return true; };
    db.repairProgress = [&](int p) { progress.push_back(p); return true; };
    db.open();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(progress, (std::vector<int>{0, 100}));
    // The repair works through a ".tmp" copy, which is gone afterwards.
    EXPECT_FALSE(provider.fileExists(file + ".tmp"));
    table.setIndexName("word");
    table.open();
    // The three records survive the copy, read here in index order.
    EXPECT_EQ(wordsInOrder(), (std::vector<std::string>{"one", "three", "two"}));
    db.close();
    // The repaired file is clean; an aborted repair leaves the file as it was.
    memory.markNotClosedCorrectly(file);
    std::string report;
    // Progress returning false aborts the repair. The report says "Unknown error", no ".tmp"
    // remains, and all three records are still there.
    db.repairProgress = [](int) { return false; };
    db.repairReport = [&](const std::string& r) { report = r; };
    db.open();
    EXPECT_EQ(report, "Unknown error");
    EXPECT_FALSE(provider.fileExists(file + ".tmp"));
    table.open();
    EXPECT_EQ(table.recordCount(), 3);
}

TEST(DiskRepair, AnInterruptedCommitIsRepairedKeepingEveryCommittedRecord)
{
    // Not parameterised and disk only. The directory carries just the process id, and the test
    // removes it at the end.
    const auto dir = std::filesystem::temp_directory_path() / ("vokabo-repair-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "words.abs").string();
    DiskStorageProvider disk;
    {
        Database db("Database1", disk);
        db.setDatabaseFileName(file);
        db.setDatabaseName("base-repair");
        db.createDatabaseFile();
        Table t("Table1");
        t.setDatabaseName("base-repair");
        t.setTableName("words");
        t.fieldDefs = {{.name = "Word", .type = FieldType::String, .size = 240},
                       {.name = "Transl", .type = FieldType::FmtMemo}};
        t.createTable();
        t.open();
        for (const char* w : {"one", "two", "three"})
            t.insertValues({w, std::string("{\\rtf1 ") + w + "}"});
        t.close();
        db.close();
    }
    {
        // What a process that died while writing a commit leaves: DatabaseState 1.
        std::FILE* f = std::fopen(file.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        // Writes 1 at offset 42, the byte the comment above calls DatabaseState.
        std::fseek(f, 42, SEEK_SET);
        std::fputc(1, f);
        std::fclose(f);
    }
    Database db("Database1", disk);
    db.setDatabaseFileName(file);
    db.setDatabaseName("base-repair");
    bool asked = false;
    // The assignment yields true, so the lambda both records the question and agrees to the
    // repair.
    db.confirmRepair = [&] { return asked = true; };
    db.open();
    EXPECT_TRUE(asked);
    EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));
    Table t("Table1");
    t.setDatabaseName("base-repair");
    t.setTableName("words");
    t.open();
    std::vector<std::string> words;
    for (t.first(); !t.eof(); t.next())
        words.push_back(t.fieldNamed("word").asString() + "=" + t.fieldNamed("transl").asString());
    // With no index the records come back in insertion order, each with its translation intact.
    EXPECT_EQ(words, (std::vector<std::string>{"one={\\rtf1 one}", "two={\\rtf1 two}", "three={\\rtf1 three}"}));
    t.close();
    db.close();
    // The repaired file opens clean.
    asked = false;
    db.open();
    // The second open finds the state cleared and does not ask again.
    EXPECT_FALSE(asked);
    db.close();
    std::filesystem::remove_all(dir);
}

TEST_P(TableTest, WholeTableChanges)
{
    table.open();
    fill({"b", "a", "c"});
    table.close();
    DatabaseStorage& s = db.storage();

    // A descending index on the same field gives reverse key order: c, b, a.
    s.addIndex("dictionary", {.name = "Backwards", .fields = "Word", .descending = true});
    table.setIndexName("backwards");
    table.open();
    EXPECT_EQ(wordsInOrder(), (std::vector<std::string>{"c", "b", "a"}));
    // A table that has an open cursor cannot be deleted.
    EXPECT_EQ(errorOf([&] { s.deleteTable("dictionary"); }),
              "Cannot delete table 'dictionary'. Table is open by another dataset - Native error: 54004");
    table.close();

    s.renameField("dictionary", "Word", "Headword");
    // The clash check ignores case: "HEADWORD" collides with "Headword".
    EXPECT_EQ(errorOf([&] { s.renameField("dictionary", "Transl", "HEADWORD"); }),
              "Cannot rename field 'Transl'. Field 'HEADWORD' already exists - Native error: 50008");
    table.setIndexName("Word");
    table.open();
    EXPECT_TRUE(table.seekKey({"b"})) << "the index follows the renamed field";
    EXPECT_EQ(table.fieldNamed("headword").asString(), "b");
    table.close();

    s.dropIndex("dictionary", "Word");   // its unique constraint goes with it
    table.setIndexName("");
    table.open();
    // With the unique index dropped, a second "a" is stored, making four records.
    table.insertValues({"a", "again"});
    EXPECT_EQ(table.recordCount(), 4);
    table.close();

    s.emptyTable("dictionary");
    s.renameTable("dictionary", "words");
    // Emptying keeps the table, so after the rename it is the only name left.
    EXPECT_EQ(s.tableNames(), std::vector<std::string>{"words"});
    table.setTableName("words");
    table.open();
    EXPECT_EQ(table.recordCount(), 0);
    table.close();
    s.deleteTable("words");
    EXPECT_TRUE(s.tableNames().empty());
    EXPECT_EQ(errorOf([&] { table.open(); }), "Table 'words' not exists. - Native error: 30396");
}

TEST_P(TableTest, TwoSharedCursorsRefuseAThirdExclusiveOne)
{
    Table second("Table3");
    second.setDatabaseName("diction");
    second.setTableName("dictionary");
    table.open();
    second.open();
    Table third("Table4");
    third.setDatabaseName("diction");
    third.setTableName("dictionary");
    third.exclusive = true;
    // Two shared cursors in this process refuse an exclusive one with 54001, where another
    // process's open gives 54002 in the process tests.
    EXPECT_EQ(errorOf([&] { third.open(); }),
              "Cannot access table 'dictionary' in exclusive mode. Table is open by another cursors - "
              "Native error: 54001");
    EXPECT_FALSE(third.active());
}

TEST_P(TableTest, LocateSearchesThroughAnIndexOnItsFieldsElseInNaturalOrder)
{
    table.open();
    // "cat" and "Cat" can both be stored because the unique index compares case-sensitively.
    fill({"house", "apple", "cat", "Cat"});
    struct Case {
        std::vector<std::string> fields, values;
        std::string current;   // afterwards; "house" (the first record) when nothing was found
    };
    // After first() the cursor is on house, which is never searched for. So a case that expects
    // house expects locate to return false and leave the cursor there. Case five has no index led
    // by Transl and finds Cat by scanning. Case six asks for a pair that no record holds. An empty
    // field list finds nothing.
    for (const Case& c : {
             Case{{"word"}, {"cat"}, "cat"},                                    // index "Word"
             Case{{"Word"}, {"CAT"}, "house"},                                  // ... case-sensitive
             Case{{"Word"}, {"dog"}, "house"},
             Case{{"transl"}, {"{\\rtf1 apple}"}, "apple"},                     // no index: a scan
             Case{{"Transl", "Word"}, {"{\\rtf1 Cat}", "Cat"}, "Cat"},
             Case{{"Word", "Transl"}, {"cat", "{\\rtf1 Cat}"}, "house"},
             Case{{}, {}, "house"},
         }) {
        table.first();
        EXPECT_EQ(table.locate(c.fields, c.values), c.current != "house") << c.values.size();
        EXPECT_EQ(table.fieldNamed("Word").asString(), c.current) << (c.values.empty() ? "" : c.values[0]);
    }
    EXPECT_EQ(errorOf([&] { table.locate({"Nope"}, {"x"}); }), "Table2: Field 'Nope' not found");
    // The field list and value list must be the same length.
    EXPECT_EQ(errorOf([&] { table.locate({"Word"}, {"x", "y"}); }),
              "Error - different list lengths. L1 = 1, L2 = 2 - Native error: 54006");
}

TEST_P(TableTest, LocateComparesAsTheIndexItUses)
{
    table.open();
    fill({"house", "cat"});
    table.close();
    DatabaseStorage& s = db.storage();
    s.dropIndex("dictionary", "Word");
    table.open();
    // Without the Word index, locate scans, and the scan tells "CAT" from "cat".
    EXPECT_FALSE(table.locate({"Word"}, {"CAT"})) << "a scan compares texts case-sensitively";
    table.close();
    s.addIndex("dictionary", {.name = "Folded", .fields = "Word", .caseInsensitive = true});
    table.open();
    // The new case-insensitive index on Word is used by locate, so "CAT" finds cat. The table
    // itself has no index set, so cat keeps natural position 2.
    EXPECT_TRUE(table.locate({"Word"}, {"CAT"}));
    EXPECT_EQ(table.fieldNamed("Word").asString(), "cat");
    EXPECT_EQ(table.recNo(), 2) << "the table keeps its own order";
}

TEST_P(TableTest, TransactionsCommitOrDropRecordChangesTogether)
{
    table.setIndexName("word");
    table.open();
    fill({"a", "b"});
    EXPECT_EQ(errorOf([&] { db.commit(); }), "Database2: No transaction is active");
    EXPECT_EQ(errorOf([&] { db.rollback(); }), "Database2: No transaction is active");

    db.startTransaction();
    EXPECT_TRUE(db.inTransaction());
    EXPECT_EQ(errorOf([&] { db.startTransaction(); }), "Database2: Transaction is already active");
    fill({"c"});
    table.first();
    // Deleting a makes b current, so b is the record edited and posted.
    table.deleteRecord();
    table.edit();
    table.fieldNamed("Transl").setAsString("changed");
    table.post();
    EXPECT_EQ(wordsInOrder(), (std::vector<std::string>{"b", "c"}));
    db.rollback();
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(table.recordCount(), 2);
    // Rollback brings back a and b's old translation as well as dropping c.
    EXPECT_EQ(wordsInOrder(), (std::vector<std::string>{"a", "b"}));
    table.last();
    EXPECT_EQ(table.fieldNamed("Transl").asString(), "{\\rtf1 b}");

    db.startTransaction();
    fill({"d", "e"});
    table.first();
    table.deleteRecord();
    db.commit();
    fill({"f"});   // after the commit: stored at once again
    table.close();
    db.close();
    // table.open() after db.close() connects the database again, so the records read here come
    // from the file.
    table.open();
    // a, deleted inside the committed transaction, stays gone.
    EXPECT_EQ(wordsInOrder(), (std::vector<std::string>{"b", "d", "e", "f"}));

    db.startTransaction();
    fill({"g"});
    db.close();   // what is not committed is dropped
    table.open();
    EXPECT_EQ(wordsInOrder(), (std::vector<std::string>{"b", "d", "e", "f"}));
}

TEST_P(TableTest, IndexStepsAfterARollback)
{
    const auto numbered = [](const std::string& prefix, int n) {
        // The numbers are padded to three digits: n = 5 gives "1005", then "005", so "w005";
        // prefix "w005-" with 0 gives "w005-000".
        const std::string digits = std::to_string(1000 + n).substr(1);
        return prefix + digits;
    };
    table.setIndexName("word");
    table.open();
    for (int i = 0; i < 20; ++i)
        table.insertValues({numbered("w", i), "t"});

    // Inside the transaction the cursor learns its place in a tree that the rollback undoes;
    // later changes bring the table's change count back to the same value.
    db.startTransaction();
    // The 150 keys "w005-000" to "w005-149" sort between w005 and w006, so inside the transaction
    // next() from w005 reaches w005-000.
    for (int i = 0; i < 150; ++i)
        table.insertValues({numbered("w005-", i), "t"});
    ASSERT_TRUE(table.seekKey({"w005"}));
    table.next();
    ASSERT_EQ(table.fieldNamed("Word").asString(), "w005-000");
    table.prior();
    db.rollback();
    // After the rollback the cursor is back on w005.
    ASSERT_EQ(table.fieldNamed("Word").asString(), "w005");

    // A second cursor with no index inserts 150 "a" keys. These are the later changes the comment
    // above describes.
    Table writer("Table3");
    writer.setDatabaseName("diction");
    writer.setTableName("dictionary");
    writer.open();
    for (int i = 0; i < 150; ++i)
        writer.insertValues({numbered("a", i), "t"});
    table.next();
    // next and prior must step from w005 in the rolled-back tree, to w006 and back.
    EXPECT_EQ(table.fieldNamed("Word").asString(), "w006");
    table.prior();
    EXPECT_EQ(table.fieldNamed("Word").asString(), "w005");
}

TEST_P(TableTest, AnInsertedRecordIsCurrentAsStored)
{
    struct Case {
        std::string word, translation, storedWord;
    };
    for (const Case& c : {
             Case{"house", "{\\rtf1 дом}", "house"},
             Case{"cat", "", "cat"},
             Case{std::string(300, 'z'), "long", std::string(240, 'z')},
         }) {
        // The table is reopened for each case, so every insert starts from a freshly opened
        // cursor.
        table.close();
        table.open();
        table.insertValues({c.word, c.translation});
        const auto current = [&] {
            return std::pair(table.fieldNamed("Word").asString(), table.fieldNamed("Transl").asString());
        };
        const auto inserted = current();
        EXPECT_EQ(inserted, std::pair(c.storedWord, c.translation));
        // refresh() reads the record back, and it must match what the insert made current.
        table.refresh();
        EXPECT_EQ(current(), inserted) << "read back: " << c.storedWord;
    }
}
