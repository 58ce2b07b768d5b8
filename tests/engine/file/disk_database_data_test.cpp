/*
 * Tests DiskDatabaseData, the database object that creates the file, opens it on the first session
 * and closes it on the last. It manages session slots, keeps the table catalogue and runs commits
 * and rollbacks. NewDatabase creates a 4096-byte-page file and leaves it closed, so each test
 * first connects a session. Results are checked through the object's calls and by reading raw
 * bytes with peek. pageOffset locates pages, and each page's data starts at byte 40, after the
 * page header.
 */
#include "engine/file/disk_database_data.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "engine/file/database_free_space_manager.h"
#include "engine/file/file_test_support.h"
#include "engine/file/internal_db_direct_access_file.h"
#include "engine/file/internal_db_transacted_access_file.h"
#include "engine/support/temp_dir.h"

using namespace engine;
using file_test::engineFailure;
using file_test::peek;
using file_test::poke;
using testing_support::TempDir;

namespace {

// Quick retries, so a lock held elsewhere is refused at once.
constexpr RetryPolicy kQuickRetry{3, std::chrono::milliseconds(1)};
constexpr std::chrono::milliseconds kPause{1};

// Pages start after a 380-byte area, so page 4 is at 380 + 4 * 4096 = 16764.
std::int64_t pageOffset(std::int32_t page)
{
    return 380 + std::int64_t{page} * 4096;
}

// A database object over a new file in a fresh directory.
struct NewDatabase {
    TempDir dir;
    DiskDatabaseData db;

    // The settings are file name, empty password, 4096-byte pages, 8 pages per extent and the slot
    // count, 500 unless given. The retry policy is set before creation.
    explicit NewDatabase(std::int32_t maxConnections = 500)
        : db(DatabaseSettings{dir.file("db.abs"), Password{}, 4096, 8, maxConnections})
    {
        db.setLockRetry(kQuickRetry);
        db.createDatabase();
    }
    const std::string& path() const { return db.settings().fileName; }
};

// Records the rollbacks an open table is told of.
struct TableSpy : RollbackListener {
    std::vector<std::int32_t> rolledBack;
    // Stores the session id of each rollback it is told of.
    void rollback(SessionId session) override { rolledBack.push_back(session.value()); }
};

} // namespace

TEST(DiskDatabaseData, NewDatabaseHasDirectorySessionsFileAndTableList)
{
    NewDatabase fresh;
    const std::string& path = fresh.path();
    // Six pages: 380 + 6 * 4096 = 24956 bytes.
    EXPECT_EQ(std::filesystem::file_size(path), 24956u);
    EXPECT_EQ(peek<std::int32_t>(path, 30), 6) << "TotalPageCount";
    // Pages 0..4 are in use: the two map pages, the directory, the sessions file and the table
    // list.
    EXPECT_EQ(peek<std::int32_t>(path, 34), 4) << "LastUsedPageNo";
    EXPECT_EQ(peek<std::int32_t>(path, 38), 1) << "ChangeCount";
    EXPECT_EQ(peek<std::int32_t>(path, 376), 0) << "NextObjectID";
    const std::int64_t directory = pageOffset(2) + 40;
    // Each directory entry is a type byte and a 4-byte page number, so two entries take 10 bytes.
    // They start at byte 10 and byte 15.
    EXPECT_EQ(peek<std::int32_t>(path, directory + 5), 10) << "UncompressedSize: two entries";
    EXPECT_EQ(peek<std::uint8_t>(path, directory + 10), 2) << "sessions file first";
    EXPECT_EQ(peek<std::int32_t>(path, directory + 11), 3);
    EXPECT_EQ(peek<std::uint8_t>(path, directory + 15), 1) << "then the table list";
    EXPECT_EQ(peek<std::int32_t>(path, directory + 16), 4);
    struct Page {
        std::int32_t page;
        std::uint16_t type;
    };
    // The expected page type of each of the five pages in use, read at byte 8 of the page.
    for (const Page p : {Page{0, 3}, Page{1, 2}, Page{2, 4}, Page{3, 5}, Page{4, 6}})
        EXPECT_EQ(peek<std::uint16_t>(path, pageOffset(p.page) + 8), p.type) << p.page;
    // The sessions file size equals the 500 connections from the settings.
    EXPECT_EQ(peek<std::int32_t>(path, pageOffset(3) + 41), 500) << "sessions file size";
    EXPECT_EQ(peek<std::int32_t>(path, pageOffset(4) + 41), 0) << "empty table list";
    EXPECT_FALSE(fresh.db.isOpen()) << "left closed";

    SessionConnection s;
    fresh.db.connectSession(s);
    EXPECT_EQ(fresh.db.maxConnections(), 500);
    // Page 5 is the one page of the first growth step left free.
    EXPECT_FALSE(fresh.db.pageManager().freeSpace().isPageUsed(PageNo(5)));
    EXPECT_TRUE(fresh.db.getTableNames().empty());
}

TEST(DiskDatabaseData, FailedCreationLeavesNoFile)
{
    TempDir dir;
    // 40 bytes leave no data area; 45 leave no room for the header of an internal file.
    for (const std::int16_t pageSize : {40, 45}) {
        DiskDatabaseData tiny(DatabaseSettings{dir.file("tiny.abs"), Password{}, pageSize, 8, 10});
        // Both sizes fail with the same code, and the half-made file is removed.
        EXPECT_EQ(engineFailure([&] { tiny.createDatabase(); }).first, 20237) << pageSize;
        EXPECT_FALSE(std::filesystem::exists(dir.file("tiny.abs"))) << pageSize;
    }

    DiskDatabaseData none(DatabaseSettings{dir.file("none.abs"), Password{}, 4096, 8, 0});
    // A slot count of 0 is refused with std::invalid_argument instead of an engine error, and no
    // file is left either.
    EXPECT_THROW(none.createDatabase(), std::invalid_argument);
    EXPECT_FALSE(std::filesystem::exists(dir.file("none.abs")));

    NewDatabase open;
    SessionConnection s;
    open.db.connectSession(s);
    // createDatabase on an open database fails, and the open file is kept.
    EXPECT_EQ(engineFailure([&] { open.db.createDatabase(); }).first, 10461);
    EXPECT_TRUE(open.db.isOpen());
}

TEST(DiskDatabaseData, FirstConnectionOpensAndLastDisconnectionCloses)
{
    NewDatabase fresh;
    SessionConnection a;
    SessionConnection b;
    EXPECT_EQ(fresh.db.connectSession(a).value(), 0);
    // Single-user sessions all share id 0 and are counted separately, so the file stays open until
    // both have gone.
    EXPECT_EQ(fresh.db.connectSession(b).value(), 0) << "single-user sessions share id 0";
    EXPECT_FALSE(a.needsRepair);
    EXPECT_FALSE(a.readOnly);
    EXPECT_EQ(fresh.db.sessionCount(), 2u);
    fresh.db.disconnectSession(a);
    EXPECT_TRUE(fresh.db.isOpen());
    fresh.db.disconnectSession(b);
    EXPECT_FALSE(fresh.db.isOpen());
    // Once the last session has gone the file is closed, and pageManager fails.
    EXPECT_EQ(engineFailure([&] { fresh.db.pageManager(); }).first, 10459);

    SessionConnection multi{.multiUser = true};
    fresh.db.connectSession(multi);
    SessionConnection single;
    // With a multi-user session open, a single-user one is refused, and it is not counted.
    const auto [code, text] = engineFailure([&] { fresh.db.connectSession(single); });
    EXPECT_EQ(code, 20235);
    EXPECT_EQ(text, "Cannot open database in multi-user and signle-user mode at the same time - "
                    "Native error: 20235");
    EXPECT_EQ(fresh.db.sessionCount(), 1u);
}

TEST(DiskDatabaseData, MultiUserSessionsTakeTheFirstFreeSlot)
{
    NewDatabase fresh(2);
    SessionConnection a{.multiUser = true};
    SessionConnection b{.multiUser = true};
    SessionConnection c{.multiUser = true};
    EXPECT_EQ(fresh.db.connectSession(a).value(), 0);
    EXPECT_EQ(fresh.db.connectSession(b).value(), 1);
    // Two slots are in use, so a third multi-user session is refused until one disconnects.
    EXPECT_EQ(engineFailure([&] { fresh.db.connectSession(c); }).first, 20094);
    fresh.db.disconnectSession(a);
    // Slot 0 is freed first, and the next session takes it ahead of any higher slot.
    EXPECT_EQ(fresh.db.connectSession(c).value(), 0);

    SessionConnection exclusive{.multiUser = true, .exclusive = true};
    fresh.db.disconnectSession(b);
    fresh.db.disconnectSession(c);
    // The exclusive open is made after every other session has gone.
    fresh.db.connectSession(exclusive);
    EXPECT_FALSE(exclusive.multiUser) << "an exclusive open is single-user";
    EXPECT_TRUE(fresh.db.isExclusive());
}

TEST(DiskDatabaseData, InterruptedCommitIsReportedToTheOpeningSession)
{
    NewDatabase fresh;
    // Sets the DatabaseState byte in the file while it is closed, so the next open sees it.
    poke<std::uint8_t>(fresh.path(), 42, 1);   // DatabaseState: a commit was writing
    SessionConnection s;
    fresh.db.connectSession(s);
    EXPECT_TRUE(s.needsRepair);
}

TEST(DiskDatabaseData, CatalogueKeepsTablesInCreationOrder)
{
    NewDatabase fresh;
    SessionConnection s;
    fresh.db.connectSession(s);
    // The arguments after the id and name are the locks, MostUpdated and metadata pages. In the
    // record they are stored in reverse order at bytes 260, 264 and 268.
    fresh.db.addTable(11, "Words", PageNo(21), PageNo(22), PageNo(23));
    fresh.db.addTable(12, "Dictionary", PageNo(31), PageNo(32), PageNo(33));
    fresh.db.addTable(13, "extra", PageNo(41), PageNo(42), PageNo(43));
    fresh.db.commit(kSystemSessionId, false);
    // Each table record is 272 bytes: a length byte, the name in a 256-byte area, then four int32
    // values. Three tables give 816.
    EXPECT_EQ(peek<std::int32_t>(fresh.path(), pageOffset(4) + 45), 3 * 272) << "UncompressedSize";

    const TableListRecord words = fresh.db.getTableInfo("WORDS");
    EXPECT_EQ(words.tableName, "Words");
    EXPECT_EQ(words.tableId, 11);
    EXPECT_EQ(words.locksFile.value(), 21);
    EXPECT_EQ(words.mostUpdatedFile.value(), 22);
    EXPECT_EQ(words.metadataFile.value(), 23);
    // The records start at byte 50 of the table list page, just after the fields read at 41 and
    // 45.
    const std::int64_t first = pageOffset(4) + 50;
    EXPECT_EQ(peek<std::uint8_t>(fresh.path(), first), 5) << "name length";
    EXPECT_EQ(peek<char>(fresh.path(), first + 1), 'W');
    EXPECT_EQ(peek<std::int32_t>(fresh.path(), first + 256), 11);
    EXPECT_EQ(peek<std::int32_t>(fresh.path(), first + 260), 23) << "metadata file";
    EXPECT_EQ(peek<std::int32_t>(fresh.path(), first + 264), 22) << "MostUpdated file";
    EXPECT_EQ(peek<std::int32_t>(fresh.path(), first + 268), 21) << "locks file";

    fresh.db.deleteTable("words");
    // Lookup ignores case here too, so "EXTRA" finds "extra", and the new name is not ASCII.
    fresh.db.renameTable("EXTRA", "Ещё");
    fresh.db.commit(kSystemSessionId, false);
    // Two tables are left: 2 * 272 = 544.
    EXPECT_EQ(peek<std::int32_t>(fresh.path(), pageOffset(4) + 45), 544);
    fresh.db.disconnectSession(s);
    // The disconnection closes the file, so the list checked next is read back from the file in
    // its stored order.
    fresh.db.connectSession(s);
    EXPECT_EQ(fresh.db.getTableNames(), (std::vector<std::string>{"Dictionary", "Ещё"}));
    // Case-insensitive lookup also holds for the Cyrillic name.
    EXPECT_EQ(fresh.db.getTableInfo("ещё").tableId, 13);
}

TEST(DiskDatabaseData, CatalogueRefusesWhatItCannotDo)
{
    NewDatabase fresh;
    SessionConnection s;
    fresh.db.connectSession(s);
    fresh.db.addTable(1, "words", kNoPage, kNoPage, kNoPage);
    fresh.db.addTable(2, "other", kNoPage, kNoPage, kNoPage);
    fresh.db.commit(kSystemSessionId, false);
    struct Case {
        std::function<void()> run;
        int code;
        std::string text;
    };
    for (const Case& c : {
             // Adding "WORDS" clashes with "words". Renaming onto an existing name is refused with
             // the same code as adding it.
             Case{[&] { fresh.db.addTable(3, "WORDS", kNoPage, kNoPage, kNoPage); }, 30395,
                  "Cannot create table. Table 'WORDS' already exists - Native error: 30395"},
             Case{[&] { fresh.db.getTableInfo("nope"); }, 30396, "Table 'nope' not exists. - Native error: 30396"},
             Case{[&] { fresh.db.renameTable("nope", "x"); }, 30397, "Table 'nope' not exists. - Native error: 30397"},
             Case{[&] { fresh.db.deleteTable("nope"); }, 30405, "Table 'nope' not exists. - Native error: 30405"},
             Case{[&] { fresh.db.renameTable("other", "Words"); }, 30395,
                  "Cannot create table. Table 'Words' already exists - Native error: 30395"},
         }) {
        const auto [code, text] = engineFailure(c.run);
        EXPECT_EQ(code, c.code) << c.text;
        EXPECT_EQ(text, c.text);
    }
    // None of the failed calls left a change in the system session's pages.
    EXPECT_FALSE(fresh.db.pageManager().hasSessionChanges(kSystemSessionId)) << "nothing written";
    EXPECT_EQ(fresh.db.getTableNames(), (std::vector<std::string>{"words", "other"}));

    fresh.db.disconnectSession(s);
    // With the only session gone the file is closed, and each catalogue call fails with its own
    // code.
    for (const auto& [run, code] : std::initializer_list<std::pair<std::function<void()>, int>>{
             {[&] { fresh.db.getTableInfo("words"); }, 20129},
             {[&] { fresh.db.deleteTable("words"); }, 20130},
             {[&] { fresh.db.renameTable("words", "x"); }, 20131},
         }) {
        const auto [got, text] = engineFailure(run);
        EXPECT_EQ(got, code);
        EXPECT_EQ(text, "Pointer is nil - Native error: " + std::to_string(code));
    }
}

TEST(DiskDatabaseData, RollbackDropsChangesAndTellsOpenTables)
{
    NewDatabase fresh;
    SessionConnection s;
    fresh.db.connectSession(s);
    TableSpy table;
    fresh.db.addOpenTable(table);
    fresh.db.addTable(1, "dropped", kNoPage, kNoPage, kNoPage);
    // Rolling back the system session drops the uncommitted table and tells the listener, passing
    // the system session id, -2.
    fresh.db.rollback(kSystemSessionId);
    EXPECT_TRUE(fresh.db.getTableNames().empty());
    EXPECT_EQ(table.rolledBack, std::vector<std::int32_t>{-2});

    InternalDBTransactedAccessFile file(fresh.db.pageManager(), PageType::TableMostUpdated);
    file.createInternalFile(s.id);
    const std::vector<std::byte> content(10000, std::byte{7});
    // 10000 bytes span several 4056-byte data areas, so the later rollback has to restore data on
    // more than one page.
    file.writeFile(s.id, content, 0, 0);
    fresh.db.commit(s.id, true);
    fresh.db.removeOpenTable(table);
    file.writeFile(s.id, std::vector<std::byte>(3, std::byte{1}), 0, 0);
    fresh.db.rollback(s.id);
    // The 3-byte overwrite is undone, and the file reads back the committed content.
    EXPECT_EQ(file.readAll(s.id, true), content);
    // The listener was removed before the second rollback, so it still holds only the first call.
    EXPECT_EQ(table.rolledBack.size(), 1u);
}

TEST(DiskDatabaseData, CatalogueLockNestsAndAChangeWithoutItHoldsItUntilCommit)
{
    NewDatabase fresh;
    SessionConnection s{.multiUser = true};
    fresh.db.connectSession(s);
    DiskPageManager other;
    // A second page manager in the same process opens the file multi-user and competes for the
    // catalogue lock.
    other.openDatabaseFile(fresh.path(), Password{}, OpenMode{true, false, false});

    fresh.db.addTable(1, "a", kNoPage, kNoPage, kNoPage);
    // The change takes the catalogue lock on its own, and only the commit releases it.
    EXPECT_FALSE(other.lockTables()) << "held from the change until the commit";
    fresh.db.commit(kSystemSessionId, false);
    ASSERT_TRUE(other.lockTables());
    ASSERT_TRUE(other.unlockTables());

    {
        DiskDatabaseData::TablesLock outer(fresh.db);
        // The nested lock does not release anything when it ends before the outer one.
        DiskDatabaseData::TablesLock inner(fresh.db);
        EXPECT_FALSE(other.lockTables());
    }
    EXPECT_TRUE(other.lockTables()) << "released with the outer lock";
    // The other manager still holds the catalogue lock, so locking fails. Unlocking also fails,
    // because this object holds none.
    EXPECT_EQ(engineFailure([&] { fresh.db.lockTables(); }).first, 20210);
    EXPECT_EQ(engineFailure([&] { fresh.db.unlockTables(); }).first, 20211);
}

TEST(DiskDatabaseData, TruncateCutsUnusedPagesOff)
{
    NewDatabase fresh;
    SessionConnection s;
    fresh.db.connectSession(s);
    InternalDBTransactedAccessFile file(fresh.db.pageManager(), PageType::TableMetaData);
    file.createInternalFile(s.id);
    // Forty full 4056-byte data areas, enough to grow the file several times past its six pages.
    file.writeFile(s.id, std::vector<std::byte>(40 * 4056), 0, 0);
    fresh.db.commit(s.id, false);
    const auto grown = std::filesystem::file_size(fresh.path());
    file.deleteInternalFile(s.id);
    fresh.db.commit(s.id, false);
    // After the file is deleted and the deletion committed, its pages are free. Truncation cuts
    // the file back so that its last page is the last one in use.
    fresh.db.truncateDatabase();
    EXPECT_LT(std::filesystem::file_size(fresh.path()), grown);
    EXPECT_EQ(fresh.db.pageManager().header().lastUsedPageNo,
              fresh.db.pageManager().header().totalPageCount - 1);
}
