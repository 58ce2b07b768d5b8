// One dictionary table worked on by two real processes at once through the table objects: this
// one, and the test child (tests/engine/child, modes "table" and "database").
#include <gtest/gtest.h>

#include "engine/access/access_error.h"
#include "engine/access/database.h"
#include "engine/access/disk_storage.h"
#include "engine/access/table.h"
#include "engine/file/disk_database_data.h"
#include "engine/support/child_process.h"
#include "engine/support/temp_dir.h"

using namespace engine;
using testing_support::ChildProcess;
using testing_support::engineChildPath;
using testing_support::TempDir;

namespace {

// A few short attempts, so that a refused lock shows at once.
constexpr RetryPolicy kQuick{3, std::chrono::milliseconds(10)};
constexpr TableLockWaits kQuickWaits{kQuick, kQuick, kQuick, kQuick, kQuick, kQuick};

// A dictionary file (table "dictionary", unique index "Word") opened by this process as
// `Database1` / `Table1`, multi-user unless a test says otherwise, in the order of "word".
class TableProcesses : public testing::Test {
protected:
    // The database is created and closed with multi-user off, and the setting is turned on only
    // after the close. The creating connection ran without it; later opens use it. The table is
    // set up here but not opened, so each test opens it itself.
    TableProcesses() : file(dir.file("dict.abs"))
    {
        db.setDatabaseFileName(file);
        db.setDatabaseName("shared");
        db.createDatabaseFile();
        // A separate table object only creates the definition. Its index is named "Word" while
        // `table` asks for "word": index names are looked up ignoring case.
        Table creator("Creator");
        creator.setDatabaseName("shared");
        creator.setTableName("dictionary");
        creator.fieldDefs = {{.name = "Word", .type = FieldType::String, .size = 240},
                             {.name = "Transl", .type = FieldType::FmtMemo}};
        creator.indexDefs = {{.name = "Word", .fields = "Word", .unique = true}};
        creator.createTable();
        db.close();
        db.settings().multiUser = true;
        table.setDatabaseName("shared");
        table.setTableName("dictionary");
        table.setIndexName("word");
    }

    // The other process, working on the same file.
    ChildProcess& other(const std::string& mode = "multi-user")
    {
        // The child starts on the first call, and only that call's mode counts. ask() always goes
        // through other() with the default mode, so a test that wants another mode must call
        // other(mode) before its first ask, as SingleUserOpensTakeNoLocks does.
        if (!child)
            child = std::make_unique<ChildProcess>(engineChildPath(), std::vector<std::string>{"table", file, mode});
        return *child;
    }
    // The child answers every command with exactly one line, so each write pairs with the next
    // read. readLine waits for that answer.
    std::string ask(const std::string& command)
    {
        other().writeLine(command);
        return other().readLine();
    }

    // Each word gets the translation "{\rtf1 WORD}". With the index "word" set, the cursor sees
    // the records in key order, not insertion order.
    void fill(std::initializer_list<const char*> words)
    {
        for (const char* w : words)
            table.insertValues({w, std::string("{\\rtf1 ") + w + "}"});
    }
    std::string word() { return table.fieldNamed("Word").asString(); }

    // Turns any std::exception thrown by f into its message, and a clean run into "no error", so a
    // test can compare refusals as text.
    static std::string errorOf(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "no error";
    }

    // Members are built in this order: file is set from dir in the constructor, and db keeps a
    // reference to disk. child is declared last, so it is destroyed first, before the table,
    // database and directory it works on.
    TempDir dir;
    std::string file;
    DiskStorageProvider disk{kQuickWaits};
    Database db{"Database1", disk};
    Table table{"Table1"};
    std::unique_ptr<ChildProcess> child;
};

} // namespace

TEST_F(TableProcesses, InsertsOfOneProcessAreSeenByTheOther)
{
    table.open();
    fill({"cat", "apple"});
    ASSERT_EQ(ask("open"), "open");
    EXPECT_EQ(ask("count"), "count 2");
    EXPECT_EQ(ask("first"), "word apple");

    fill({"dog"});
    EXPECT_EQ(ask("count"), "count 3") << "the header is reloaded before each operation";
    EXPECT_EQ(ask("seek dog"), "word dog");
    EXPECT_EQ(ask("insert bee"), "inserted");
    // The count includes the record the child inserted, read without reopening.
    EXPECT_EQ(table.recordCount(), 4);
    table.first();
    table.next();
    EXPECT_EQ(word(), "bee") << "the other process's record, in index order";
    // The record just inserted becomes current, so the cursor jumps from bee to eel.
    fill({"eel"});
    EXPECT_EQ(word(), "eel");
    EXPECT_EQ(ask("seek dog"), "word dog");
    // eel was stored by this process after the child's seek, yet the child's next finds it.
    EXPECT_EQ(ask("next"), "word eel");
    EXPECT_EQ(ask("count"), "count 5");
}

TEST_F(TableProcesses, NextAfterTheOtherProcessDeletedTheCurrentRecordGoesToTheNextGreaterKey)
{
    table.open();
    fill({"apple", "cat", "dog"});
    ASSERT_TRUE(table.seekKey({"cat"}));
    ASSERT_EQ(ask("open"), "open");
    ASSERT_EQ(ask("seek cat"), "word cat");
    EXPECT_EQ(ask("delete"), "deleted");

    // The current record, cat, was removed elsewhere; next still lands on dog rather than skipping
    // past it.
    table.next();
    EXPECT_EQ(word(), "dog");
    EXPECT_EQ(table.recordCount(), 2);
    table.first();
    EXPECT_EQ(word(), "apple");
    table.next();
    EXPECT_EQ(word(), "dog");
}

TEST_F(TableProcesses, ARecordBeingEditedCannotBeEditedOrDeletedElsewhere)
{
    table.open();
    fill({"apple", "cat"});
    ASSERT_EQ(ask("open"), "open");
    ASSERT_TRUE(table.seekKey({"cat"}));
    table.edit();
    ASSERT_EQ(ask("seek cat"), "word cat");
    // edit() here holds the record lock on cat. The child's edit and delete of the same record
    // fail with engine error -12.
    EXPECT_EQ(ask("edit"), "error Engine Error # -12 Record is locked");
    EXPECT_EQ(ask("delete"), "error Engine Error # -12 Record is locked");
    EXPECT_EQ(ask("seek apple"), "word apple");
    EXPECT_EQ(ask("edit"), "editing") << "other records stay free";
    EXPECT_EQ(ask("cancel"), "cancelled");

    table.fieldNamed("Transl").setAsString("{\\rtf1 changed}");
    table.post();   // ends the edit: its locks go
    EXPECT_EQ(ask("seek cat"), "word cat");
    EXPECT_EQ(ask("edit"), "editing");
    EXPECT_EQ(ask("cancel"), "cancelled");
    // After the child's cancel the record is free again, so its delete goes through and apple
    // alone is left.
    EXPECT_EQ(ask("delete"), "deleted");
    EXPECT_EQ(table.recordCount(), 1);
}

TEST_F(TableProcesses, ExclusiveUseKeepsTheOtherProcessOut)
{
    table.exclusive = true;
    table.open();
    // An exclusive open here refuses the child's shared open with native error 20209.
    EXPECT_EQ(ask("open"), "error Cannot open table 'dictionary'. Table is locked - Native error: 20209");
    table.close();

    table.exclusive = false;
    table.open();
    // The other way round: a shared open here refuses an exclusive open elsewhere, with 54002.
    EXPECT_EQ(ask("open exclusive"),
              "error Cannot access table 'dictionary' in exclusive mode. Table is open by another user - "
              "Native error: 54002");
    EXPECT_EQ(ask("open"), "open") << "shared opens go together";
    table.close();
    // Only this process closed its cursor; the child still has the table open, so emptying it is
    // refused.
    EXPECT_EQ(errorOf([&] { db.storage().emptyTable("dictionary"); }),
              "Cannot access table 'dictionary' in exclusive mode. Table is open by another user - "
              "Native error: 54002")
        << "whole-table changes need the table to themselves";
    EXPECT_EQ(ask("close"), "closed");
    // Once the child has closed the table, the same call succeeds.
    db.storage().emptyTable("dictionary");
}

TEST_F(TableProcesses, LocksHeldElsewhereRefuseReadsAndChanges)
{
    table.open();
    fill({"apple"});
    // The catalogue entry is read through a separate file object with its own session, only to
    // learn the page of the table's locks file. The session is disconnected before the child
    // starts.
    TableListRecord entry;
    {
        DatabaseSettings s;
        s.fileName = file;
        DiskDatabaseData probe(s);
        SessionConnection reader{.multiUser = true};
        probe.connectSession(reader);
        entry = probe.getTableInfo("dictionary");
        probe.disconnectSession(reader);
    }
    const std::string key = std::to_string(entry.locksFile.value());
    // In "lock 0 KEY TYPE", 0 picks the child's first connected session by position, while the
    // child reports that session's id as 1.
    ChildProcess locker(engineChildPath(), {"database", file, "multi-user"});
    locker.writeLine("connect");
    ASSERT_EQ(locker.readLine(), "session 1");

    // A commit under way elsewhere keeps readers out.
    locker.writeLine("lock 0 " + key + " 4");
    ASSERT_EQ(locker.readLine(), "locked");
    // While the child holds lock type 4, reading the count fails with native error 54005.
    EXPECT_EQ(errorOf([&] { table.recordCount(); }), "Table is locked - Native error: 54005");
    table.first();
    EXPECT_EQ(word(), "apple") << "a read that cannot lock leaves the cursor where it was";
    locker.writeLine("unlock 0 " + key + " 4");
    ASSERT_EQ(locker.readLine(), "unlocked");

    // A reader elsewhere keeps stores out.
    locker.writeLine("lock 0 " + key + " 1");
    ASSERT_EQ(locker.readLine(), "locked");
    table.append();
    table.fieldNamed("Word").setAsString("bee");
    // While the child holds lock type 1, post fails. The table stays in Insert, so the new record
    // is kept until cancel drops it, and the count remains 1.
    EXPECT_EQ(errorOf([&] { table.post(); }), "Engine Error # -13 Table is locked");
    EXPECT_EQ(table.state(), TableState::Insert);
    table.cancel();
    EXPECT_EQ(table.recordCount(), 1);
}

TEST_F(TableProcesses, SingleUserOpensTakeNoLocks)
{
    // Multi-user is switched off before the open, so this open takes no locks on the file.
    db.settings().multiUser = false;
    table.exclusive = true;
    table.open();
    fill({"apple"});
    // The other process gets the file read-only, and the table although it is ours alone
    // within this process: no lock tells it otherwise.
    other("single-user");
    ASSERT_EQ(ask("open"), "open");
    EXPECT_EQ(ask("count"), "count 1");
}
