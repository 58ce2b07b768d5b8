// Sessions, catalogue and table locks of one database shared with a second, real process
// (tests/engine/child, mode "database").
#include <gtest/gtest.h>

#include "engine/file/disk_database_data.h"
#include "engine/file/file_test_support.h"
#include "engine/support/child_process.h"
#include "engine/support/temp_dir.h"

using namespace engine;
using file_test::engineFailure;
using testing_support::ChildProcess;
using testing_support::engineChildPath;
using testing_support::TempDir;

namespace {

// Five tries 5 ms apart, so locks held by the child are refused quickly instead of being waited
// for.
constexpr RetryPolicy kQuickRetry{5, std::chrono::milliseconds(5)};
// The pause passed to each lock call in these tests.
constexpr std::chrono::milliseconds kPause{5};

// A new database of `maxConnections` slots; with a table whose locks file start page is
// returned in `tableKey`.
std::string newDatabase(const TempDir& dir, std::int32_t maxConnections, PageNo* tableKey = nullptr)
{
    // Only the file name and slot count are set. Everything else keeps the DatabaseSettings
    // defaults.
    DatabaseSettings settings;
    settings.fileName = dir.file("db.abs");
    settings.maxConnections = maxConnections;
    DiskDatabaseData db(settings);
    db.createDatabase();
    // When a table is asked for, one single-user session connects, creates the locks file and adds
    // the catalogue entry. It commits them as the system session, then disconnects so that the
    // last disconnection closes the file again.
    if (tableKey) {
        SessionConnection s;
        db.connectSession(s);
        *tableKey = db.createTableLocksFile();
        // Only the locks file is given. The other two table files are kNoPage.
        db.addTable(db.getNextObjectID(), "words", *tableKey, kNoPage, kNoPage);
        db.commit(kSystemSessionId, false);
        db.disconnectSession(s);
    }
    return settings.fileName;
}

// The database object of this process, in quick-retry mode.
struct Ours {
    DiskDatabaseData db;
    // Only the path is given, so the rest of the settings keep their defaults. Quick retries make
    // refused locks fail within a few milliseconds.
    explicit Ours(const std::string& path) : db(DatabaseSettings{path}) { db.setLockRetry(kQuickRetry); }
};

// A session of the child process: asks, and returns its answer.
std::string ask(ChildProcess& child, const std::string& command)
{
    // One command per line. The child's answer is the next line it writes.
    child.writeLine(command);
    return child.readLine();
}

std::string lockCommand(const char* verb, PageNo table, TableLockType type)
{
    // Produces "<verb> 0 <table page> <type number>". The 0 is passed as the first argument in
    // every use, matching the "session 0" the child reports in the tests that call this.
    return std::string(verb) + " 0 " + std::to_string(table.value()) + " " +
           std::to_string(static_cast<int>(type));
}

} // namespace

TEST(DatabaseProcesses, ThirdConnectionIsRefusedAtMaxConnections)
{
    TempDir dir;
    const std::string path = newDatabase(dir, 2);
    Ours ours(path);
    SessionConnection mine{.multiUser = true};
    // With this process holding slot 0, the child's first session takes slot 1. That fills both of
    // the 2 slots.
    EXPECT_EQ(ours.db.connectSession(mine).value(), 0);

    ChildProcess second(engineChildPath(), {"database", path, "multi-user"});
    EXPECT_EQ(ask(second, "connect"), "session 1");
    ChildProcess third(engineChildPath(), {"database", path, "multi-user"});
    EXPECT_EQ(ask(third, "connect"),
              "error 20094 Cannot connect session. Maximum connections quantity exceeded or "
              "database is open in single-user mode - Native error: 20094");

    EXPECT_EQ(ask(second, "disconnect 0"), "disconnected");
    // Slot 1, freed by the other process, is reused by the third child.
    EXPECT_EQ(ask(third, "connect"), "session 1") << "the slot is free again";
    SessionConnection another{.multiUser = true};
    // Both slots are taken again, so this process is now refused with the same code the child was.
    EXPECT_EQ(engineFailure([&] { ours.db.connectSession(another); }).first, 20094);
    EXPECT_EQ(ours.db.sessionCount(), 1u) << "the refused session is not listed";
}

TEST(DatabaseProcesses, SingleUserProcessLeavesOthersReadingOnly)
{
    TempDir dir;
    const std::string path = newDatabase(dir, 5);
    ChildProcess holder(engineChildPath(), {"database", path, "single-user"});
    ASSERT_EQ(ask(holder, "connect"), "session 0");

    Ours ours(path);
    SessionConnection single;
    // The other process holds the database single-user, so a single-user open here still gets
    // session 0 but only for reading.
    EXPECT_EQ(ours.db.connectSession(single).value(), 0);
    EXPECT_TRUE(single.readOnly);
    EXPECT_TRUE(ours.db.isReadOnly());
    EXPECT_EQ(ours.db.getTableNames(), std::vector<std::string>{}) << "but it can be read";
    ours.db.disconnectSession(single);

    SessionConnection multi{.multiUser = true};
    const auto [code, text] = engineFailure([&] { ours.db.connectSession(multi); });
    // A multi-user open needs a free slot, and the single-user holder keeps all of them.
    EXPECT_EQ(code, 20094) << "every slot is the single-user process's: " << text;
    EXPECT_FALSE(ours.db.isOpen()) << "a failed first connection closes the file again";

    // Closing the child's input lets it finish. An exit code of 0 is required before the database
    // is expected to become writable.
    holder.closeInput();
    ASSERT_EQ(holder.wait(), 0);
    SessionConnection later;
    ours.db.connectSession(later);
    EXPECT_FALSE(later.readOnly) << "writable once the other process is gone";
}

TEST(DatabaseProcesses, ExclusiveTableLockKeepsEveryOtherSessionOut)
{
    TempDir dir;
    PageNo table;
    const std::string path = newDatabase(dir, 4, &table);
    ChildProcess child(engineChildPath(), {"database", path, "multi-user"});
    ASSERT_EQ(ask(child, "connect"), "session 0");
    ASSERT_EQ(ask(child, lockCommand("lock", table, TableLockType::Exclusive)), "locked");

    Ours ours(path);
    SessionConnection mine{.multiUser = true};
    const SessionId s = ours.db.connectSession(mine);
    // Every lock type is refused while the child holds Exclusive, including the weakest, Open.
    for (const TableLockType t : {TableLockType::Open, TableLockType::Read, TableLockType::Write,
                                  TableLockType::Exclusive}) {
        // The arguments are relaxation on, 3 tries and the pause. lockRecord below takes the pause
        // before the try count.
        EXPECT_FALSE(ours.db.acquireTableLock(s, table, t, true, 3, kPause)) << static_cast<int>(t);
    }
    // A record lock is refused as well, since the table is held exclusively elsewhere.
    EXPECT_FALSE(ours.db.lockRecord(s, table, RecordLockId{10, 1}, kPause, 3));
    EXPECT_TRUE(ours.db.heldTableLocks(s).empty()) << "failed requests leave nothing behind";

    ASSERT_EQ(ask(child, lockCommand("unlock", table, TableLockType::Exclusive)), "unlocked");
    // Once the child's Exclusive lock is gone, Open can be had, and from then on it blocks the
    // child's Exclusive request.
    EXPECT_TRUE(ours.db.acquireTableLock(s, table, TableLockType::Open, true, 3, kPause));
    EXPECT_EQ(ask(child, lockCommand("lock", table, TableLockType::Exclusive)), "busy")
        << "and the other way round: an open table cannot be had exclusively";
    EXPECT_EQ(ask(child, lockCommand("lock", table, TableLockType::Open)), "locked");
    EXPECT_TRUE(ours.db.releaseTableLock(s, table, TableLockType::Open, false));
}

TEST(DatabaseProcesses, WriteLocksAreSharedButRecordLocksAreNot)
{
    TempDir dir;
    PageNo table;
    const std::string path = newDatabase(dir, 4, &table);
    ChildProcess child(engineChildPath(), {"database", path, "multi-user"});
    ASSERT_EQ(ask(child, "connect"), "session 0");
    // The child holds a Write lock and a record lock on record {10, 3} of the same table. The
    // numbers in its "record" command match the RecordLockId used below.
    ASSERT_EQ(ask(child, lockCommand("lock", table, TableLockType::Write)), "locked");
    ASSERT_EQ(ask(child, "record 0 " + std::to_string(table.value()) + " 10 3"), "locked");

    Ours ours(path);
    SessionConnection mine{.multiUser = true};
    const SessionId s = ours.db.connectSession(mine);
    EXPECT_TRUE(ours.db.acquireTableLock(s, table, TableLockType::Write, true, 3, kPause));
    EXPECT_FALSE(ours.db.lockRecord(s, table, RecordLockId{10, 3}, kPause, 3)) << "same record";
    // A record lock is on one record only, so another record of the same table is free.
    EXPECT_TRUE(ours.db.lockRecord(s, table, RecordLockId{10, 4}, kPause, 3)) << "another record";
    EXPECT_TRUE(ours.db.unlockRecord(s, table));
    // unlockRecord reports whether there was a record lock to remove, so a second call returns
    // false.
    EXPECT_FALSE(ours.db.unlockRecord(s, table)) << "nothing left to unlock";

    child.closeInput();
    ASSERT_EQ(child.wait(), 0);
    // The child's record lock ends with its process, without an explicit unlock.
    EXPECT_TRUE(ours.db.lockRecord(s, table, RecordLockId{10, 3}, kPause, 3))
        << "free once the holder has gone";
}

TEST(DatabaseProcesses, CatalogueChangesOfAnotherProcessAreKept)
{
    TempDir dir;
    const std::string path = newDatabase(dir, 4);
    Ours ours(path);
    SessionConnection mine{.multiUser = true};
    // The table list is read at this first connection, before the child adds its table.
    ours.db.connectSession(mine);   // loads the (empty) table list

    ChildProcess child(engineChildPath(), {"database", path, "multi-user"});
    ASSERT_EQ(ask(child, "connect"), "session 1");
    ASSERT_EQ(ask(child, "add-table theirs"), "added");

    ours.db.addTable(ours.db.getNextObjectID(), "ours", kNoPage, kNoPage, kNoPage);
    ours.db.commit(kSystemSessionId, false);
    // The child's table comes first, so the list written on commit is built from the file's
    // current state, not from the list loaded at connection.
    EXPECT_EQ(ours.db.getTableNames(), (std::vector<std::string>{"theirs", "ours"}));
    EXPECT_EQ(ask(child, "tables"), "tables theirs,ours");
    // The name is matched ignoring case, so "THEIRS" finds the child's "theirs".
    EXPECT_EQ(ours.db.getTableInfo("THEIRS").tableId, 1) << "object ids are shared as well";
}

TEST(DatabaseProcesses, CatalogueLockHeldElsewhereStopsChanges)
{
    TempDir dir;
    const std::string path = newDatabase(dir, 4);
    ChildProcess child(engineChildPath(), {"database", path, "multi-user"});
    ASSERT_EQ(ask(child, "connect"), "session 0");
    ASSERT_EQ(ask(child, "lock-tables"), "locked");

    Ours ours(path);
    SessionConnection mine{.multiUser = true};
    ours.db.connectSession(mine);
    const auto [code, text] = engineFailure(
        [&] { ours.db.addTable(7, "blocked", kNoPage, kNoPage, kNoPage); });
    EXPECT_EQ(code, 20210);
    EXPECT_EQ(text, "Database tables are locked - Native error: 20210");
    EXPECT_FALSE(ours.db.pageManager().hasSessionChanges(kSystemSessionId)) << "nothing written";

    ASSERT_EQ(ask(child, "unlock-tables"), "unlocked");
    ours.db.addTable(7, "now", kNoPage, kNoPage, kNoPage);
    ours.db.commit(kSystemSessionId, false);
    // The child's list shows only "now", because the blocked "blocked" table was never written.
    EXPECT_EQ(ask(child, "tables"), "tables now");
}
