/*
 * Tests the table lock manager: which lock types cover others, which types of different sessions
 * can coexist, and how a session's own locks stack. A lock covered by a stronger one of the same
 * session is only counted, not placed, and becomes placed when the stronger one is released.
 * TwoSessions gives most tests one table locks file and two multi-user sessions of the same
 * DiskDatabaseData, so session 0 and session 1 compete inside one process. Commits, record locks,
 * undersized locks files and single-user or exclusive opens are checked against the same lock
 * list.
 */
#include "engine/file/database_table_lock_manager.h"

#include <gtest/gtest.h>

#include "engine/file/disk_database_data.h"
#include "engine/file/file_test_support.h"
#include "engine/file/internal_db_direct_access_file.h"
#include "engine/file/table_lock_type.h"
#include "engine/support/temp_dir.h"

using namespace engine;
using file_test::engineFailure;
using testing_support::TempDir;
using T = TableLockType;

namespace {

// Three tries 1 ms apart, used for both ordinary locks and commit locks, so refusals come back at
// once.
constexpr RetryPolicy kQuickRetry{3, std::chrono::milliseconds(1)};
constexpr std::chrono::milliseconds kPause{1};
// The try count passed to each acquire and record-lock call.
constexpr int kTries = 2;

// A multi-user database with one table (its locks file) and two sessions of this process.
struct TwoSessions {
    TempDir dir;
    // The fields are file name, empty password, 4096-byte pages, 8 pages per extent and room for 3
    // connections.
    DiskDatabaseData db{DatabaseSettings{dir.file("db.abs"), Password{}, 4096, 8, 3}};
    SessionConnection first{.multiUser = true};
    SessionConnection second{.multiUser = true};
    PageNo table;
    // The two multi-user sessions connected in order take slots 0 and 1, which these ids name.
    SessionId a{0};
    SessionId b{1};

    TwoSessions()
    {
        // The retry policies are set before creation so that every later lock call uses the quick
        // ones.
        db.setLockRetry(kQuickRetry);
        db.setCommitLockRetry(kQuickRetry);
        db.createDatabase();
        db.connectSession(first);
        db.connectSession(second);
        // The locks file is created after both sessions connect and is committed as the system
        // session, so both sessions can lock this table at once.
        table = db.createTableLocksFile();
        db.commit(kSystemSessionId, false);
    }
    // Relaxation is on unless a case turns it off. Only Write against TransactionWrite below
    // depends on it.
    bool acquire(SessionId s, T type, bool relaxation = true)
    {
        return db.acquireTableLock(s, table, type, relaxation, kTries, kPause);
    }
    // Reduces the held-lock list to type and placed flag, in the order the manager returns them.
    std::vector<std::pair<T, bool>> held(SessionId s)
    {
        std::vector<std::pair<T, bool>> locks;
        for (const auto& h : db.heldTableLocks(s))
            locks.emplace_back(h.type, h.placed);
        return locks;
    }
};

} // namespace

TEST(TableLockType, StrongerTypesCoverWeakerOnes)
{
    struct Case {
        T held;
        T asked;
        bool covers;
    };
    for (const Case c : {
             Case{T::Exclusive, T::Open, true},
             Case{T::Exclusive, T::Commit, true},
             Case{T::TransactionWrite, T::Read, true},
             Case{T::TransactionWrite, T::Write, true},
             Case{T::TransactionWrite, T::Commit, false},
             Case{T::Write, T::Read, false},
             Case{T::Open, T::Read, false},
             Case{T::Read, T::Read, true},
         }) {
        // Exclusive covers even Commit. TransactionWrite covers Read and Write but not Commit.
        // Write does not cover Read, and a type always covers itself.
        EXPECT_EQ(lockTypeCovers(c.held, c.asked), c.covers)
            << static_cast<int>(c.held) << " covers " << static_cast<int>(c.asked);
    }
}

TEST(DatabaseTableLockManager, OtherSessionsLocksDecideByCompatibility)
{
    struct Case {
        T held;
        T asked;
        bool relaxation;
        bool granted;
    };
    for (const Case c : {
             Case{T::Open, T::Open, true, true},
             Case{T::Open, T::Exclusive, true, false},
             Case{T::Read, T::Commit, true, false},
             Case{T::Write, T::Write, true, true},
             Case{T::Write, T::TransactionWrite, true, true},
             Case{T::Write, T::TransactionWrite, false, false},
             Case{T::TransactionWrite, T::Write, true, false},
             Case{T::Commit, T::Read, true, false},
             Case{T::Commit, T::Write, true, true},
         }) {
        // A fresh database per case, so no lock from an earlier case stays held.
        TwoSessions s;
        ASSERT_TRUE(s.acquire(s.a, c.held));
        EXPECT_EQ(s.acquire(s.b, c.asked, c.relaxation), c.granted)
            << static_cast<int>(c.held) << " held, " << static_cast<int>(c.asked) << " asked";
    }
}

TEST(DatabaseTableLockManager, CoveredLocksAreCountedAndPlacedWhenTheStrongerGoes)
{
    TwoSessions s;
    ASSERT_TRUE(s.acquire(s.a, T::Exclusive));
    // The Open lock is counted under the Exclusive lock instead of being placed in the locks file.
    EXPECT_TRUE(s.acquire(s.a, T::Open)) << "covered by Exclusive";
    EXPECT_TRUE(s.acquire(s.a, T::Open));
    EXPECT_EQ(s.held(s.a), (std::vector<std::pair<T, bool>>{{T::Exclusive, true}, {T::Open, false}}));
    // Both Open requests land in one entry with a count of 2.
    EXPECT_EQ(s.db.heldTableLocks(s.a)[1].count, 2);
    EXPECT_FALSE(s.acquire(s.b, T::Open));

    ASSERT_TRUE(s.db.releaseTableLock(s.a, s.table, T::Exclusive, false));
    // Releasing Exclusive places the counted Open lock, which keeps its count of 2.
    EXPECT_EQ(s.held(s.a), (std::vector<std::pair<T, bool>>{{T::Open, true}})) << "now placed";
    EXPECT_TRUE(s.acquire(s.b, T::Open));
    EXPECT_FALSE(s.acquire(s.b, T::Exclusive)) << "the placed Open lock of the first session counts";

    EXPECT_TRUE(s.db.releaseTableLock(s.a, s.table, T::Open, false));
    // The first release of the Open lock only lowers its count from 2 to 1.
    EXPECT_EQ(s.db.heldTableLocks(s.a).size(), 1u) << "counted down, still held";
    EXPECT_TRUE(s.db.releaseTableLock(s.a, s.table, T::Open, false));
    EXPECT_TRUE(s.db.heldTableLocks(s.a).empty());
    // The fifth argument allows releasing a lock that is not held. Without it the same call fails
    // with 20202.
    EXPECT_TRUE(s.db.releaseTableLock(s.a, s.table, T::Open, false, true)) << "tolerant";
    const auto [code, text] =
        engineFailure([&] { s.db.releaseTableLock(s.a, s.table, T::Open, false); });
    EXPECT_EQ(code, 20202);
    EXPECT_EQ(text, "Cannot remove table lock. Lock not found - Native error: 20202");
}

TEST(DatabaseTableLockManager, LocksPlacedBeforeAnExclusiveOneGoInsideIt)
{
    TwoSessions s;
    ASSERT_TRUE(s.acquire(s.a, T::Open));
    // Both locks are placed before the Exclusive lock exists, and they belong to the same session.
    ASSERT_TRUE(s.db.lockRecord(s.a, s.table, RecordLockId{3, 3}, kPause, kTries));
    ASSERT_TRUE(s.acquire(s.a, T::Exclusive)) << "its own locks do not keep it out";
    // The record lock is removed while the session's own Exclusive lock is in force.
    EXPECT_TRUE(s.db.unlockRecord(s.a, s.table)) << "under its own file lock";
    EXPECT_TRUE(s.db.releaseTableLock(s.a, s.table, T::Open, true));
    EXPECT_FALSE(s.acquire(s.b, T::Open)) << "still exclusive";
    EXPECT_TRUE(s.db.releaseTableLock(s.a, s.table, T::Exclusive, true));
    // Once both the Exclusive lock and the earlier Open lock are released, session 0 holds
    // nothing, and session 1 gets even Exclusive.
    EXPECT_TRUE(s.acquire(s.b, T::Exclusive)) << "nothing of the first session left";
}

TEST(DatabaseTableLockManager, WriteLockIsNotTakenTwiceBySameSession)
{
    TwoSessions s;
    EXPECT_TRUE(s.acquire(s.a, T::Write));
    // Write is the one type here that a session cannot hold twice. Read below is counted again
    // instead.
    EXPECT_FALSE(s.acquire(s.a, T::Write));
    EXPECT_TRUE(s.acquire(s.a, T::Read)) << "other types count up";
    EXPECT_TRUE(s.acquire(s.a, T::Read));
}

TEST(DatabaseTableLockManager, CommitTakesCommitLocksOnTransactionTables)
{
    TwoSessions s;
    ASSERT_TRUE(s.acquire(s.a, T::TransactionWrite));
    ASSERT_TRUE(s.acquire(s.b, T::Read));
    // Commit asks for a Commit lock on each table the session wrote under TransactionWrite.
    // Session 1's Read lock is incompatible with Commit, as in the compatibility cases above.
    const auto [code, text] = engineFailure([&] { s.db.commit(s.a, false); });
    EXPECT_EQ(code, 20233) << "a reader keeps the Commit lock out";
    EXPECT_EQ(text, "Cannot commit changes. Locks of modified tables failed - Native error: 20233");
    EXPECT_EQ(s.held(s.a), (std::vector<std::pair<T, bool>>{{T::TransactionWrite, true}}))
        << "no Commit lock left behind";

    ASSERT_TRUE(s.db.releaseTableLock(s.b, s.table, T::Read, true));
    // With the reader gone, the commit succeeds and ends the TransactionWrite lock.
    s.db.commit(s.a, false);
    EXPECT_TRUE(s.db.heldTableLocks(s.a).empty()) << "transaction locks end with the commit";
    EXPECT_TRUE(s.acquire(s.b, T::Write));
}

TEST(DatabaseTableLockManager, RecordLockInsideAnExclusiveTableIsOnlyCounted)
{
    TwoSessions s;
    ASSERT_TRUE(s.acquire(s.a, T::Exclusive));
    EXPECT_TRUE(s.db.lockRecord(s.a, s.table, RecordLockId{5, 1}, kPause, kTries));
    // A second record lock of the same session and table is refused, even under its own Exclusive
    // lock.
    EXPECT_FALSE(s.db.lockRecord(s.a, s.table, RecordLockId{5, 2}, kPause, kTries))
        << "one record lock per session and table";
    // The record lock is the last entry and, like other locks under Exclusive, is only counted.
    EXPECT_EQ(s.held(s.a).back(), (std::pair<T, bool>{T::Record, false}));
    EXPECT_TRUE(s.db.unlockRecord(s.a, s.table));
}

TEST(DatabaseTableLockManager, SessionsBeyondTheLocksFileAndLeftoverLocksAreRefused)
{
    TwoSessions s;
    InternalDBDirectAccessFile small(s.db.pageManager(), PageType::TableLocks);
    // This locks file has room for one session only, so session 1 (slot 1) has no place in it.
    small.createInternalFile(DatabaseTableLockManager::locksFileSize(1));
    s.db.commit(kSystemSessionId, false);
    const auto [code, text] = engineFailure(
        [&] { s.db.acquireTableLock(s.b, small.startPage(), T::Open, true, kTries, kPause); });
    EXPECT_EQ(code, 20200);
    EXPECT_EQ(text, "Cannot set table lock. Try to repair database or to increase number of "
                    "allowed connections - Native error: 20200");

    ASSERT_TRUE(s.acquire(s.a, T::Open));
    // A session still holding a table lock cannot disconnect, and it stays in the session count.
    EXPECT_EQ(engineFailure([&] { s.db.disconnectSession(s.first); }).first, 20201);
    EXPECT_EQ(s.db.sessionCount(), 2u) << "still connected";
    ASSERT_TRUE(s.db.releaseTableLock(s.a, s.table, T::Open, true));
    // After its lock is released, the same disconnection succeeds.
    s.db.disconnectSession(s.first);
}

TEST(DatabaseTableLockManager, SingleUserAndExclusiveDatabasesTakeNoLocks)
{
    for (const bool exclusive : {false, true}) {
        TempDir dir;
        DiskDatabaseData db(DatabaseSettings{dir.file("db.abs")});
        db.createDatabase();
        // The first run is single-user. The second asks for multi-user with exclusive, which opens
        // single-user, as DiskDatabaseData's tests show.
        SessionConnection s{.multiUser = exclusive, .exclusive = exclusive};
        db.connectSession(s);
        const PageNo table = db.createTableLocksFile();
        db.commit(kSystemSessionId, false);
        // Every request is granted without any lock being recorded, so each call returns true.
        EXPECT_TRUE(db.acquireTableLock(s.id, table, T::Exclusive, true, 1, kPause));
        EXPECT_TRUE(db.acquireTableLock(s.id, table, T::Write, true, 1, kPause));
        EXPECT_TRUE(db.lockRecord(s.id, table, RecordLockId{1, 1}, kPause, 1));
        EXPECT_TRUE(db.heldTableLocks(s.id).empty());
        // Releasing a lock that was never taken returns true here without the tolerant flag.
        EXPECT_TRUE(db.releaseTableLock(s.id, table, T::Open, false)) << "nothing to find";
    }
}
