// Locks and commits seen from a second, real process (tests/engine/child).
#include <gtest/gtest.h>
#include <signal.h>

#include "engine/file/database_file.h"
#include "engine/file/database_free_space_manager.h"
#include "engine/file/disk_page_manager.h"
#include "engine/file/file_test_support.h"
#include "engine/support/child_process.h"
#include "engine/support/temp_dir.h"

using namespace engine;
using file_test::engineFailure;
using testing_support::ChildProcess;
using testing_support::engineChildPath;
using testing_support::TempDir;

namespace {

// Retry policy set on each DiskPageManager that meets a lock held by the child, kept short so the
// test does not wait long.
constexpr RetryPolicy kQuickRetry{3, std::chrono::milliseconds(1)};

// Creates a fresh database file in `dir` and allocates one page in it. The manager is destroyed
// before the path is returned and used by the tests and their children.
std::string newDatabase(const TempDir& dir)
{
    const std::string path = dir.file("db.abs");
    DiskPageManager pages;
    pages.createDatabaseFile(path, Password{}, 8, 4096);
    pages.freeSpace().allocatePage();
    return path;
}

} // namespace

TEST(ByteLocksBetweenProcesses, AnotherProcessHoldsTheByteUntilItEnds)
{
    TempDir dir;
    const std::string path = newDatabase(dir);
    DatabaseFile mine;
    mine.openFile(path, AccessMode::ReadWrite, ShareMode::ReadWrite);
    {
        // The child locks byte 1000 and prints "locked" once it holds it. Reading that line first
        // makes sure the lock exists before our checks.
        ChildProcess child(engineChildPath(), {"hold-lock", path, "1000"});
        ASSERT_EQ(child.readLine(), "locked");
        // The byte the child holds cannot be taken, and any region covering it (990 to 1009)
        // reports as locked. The neighbouring byte 1001 is still free to take.
        EXPECT_FALSE(mine.lockByte(1000));
        EXPECT_TRUE(mine.isByteLocked(1000));
        EXPECT_TRUE(mine.isRegionLocked(990, 20));
        EXPECT_TRUE(mine.lockByte(1001));
        // Closing its input lets the child finish; wait returns its exit status.
        child.closeInput();
        EXPECT_EQ(child.wait(), 0);
    }
    EXPECT_TRUE(mine.lockByte(1000)) << "released when the other process ended";

    // We now hold 1001, so a second child asking for it reports "busy".
    ChildProcess second(engineChildPath(), {"hold-lock", path, "1001"});
    EXPECT_EQ(second.readLine(), "busy") << "and the other way round";
}

TEST(ByteLocksBetweenProcesses, KilledHolderLeavesNoLockBehind)
{
    TempDir dir;
    const std::string path = newDatabase(dir);
    {
        // While the child holds byte 360, opening the database fails with code 20230 and the
        // message checked below.
        ChildProcess child(engineChildPath(), {"hold-lock", path, "360"});
        ASSERT_EQ(child.readLine(), "locked");
        DiskPageManager pages;
        pages.setLockRetry(kQuickRetry);
        EXPECT_EQ(engineFailure([&] { pages.openDatabaseFile(path, Password{}, OpenMode{}); }).second,
                  "Database is locked - Native error: 20230");
    }   // the child is killed here
    // Once the child is gone its lock no longer blocks us, and the open succeeds without asking
    // for repair.
    DiskPageManager pages;
    pages.setLockRetry(kQuickRetry);
    EXPECT_FALSE(pages.openDatabaseFile(path, Password{}, OpenMode{}).needsRepair);

    // Byte 376 held by another process does not stop the open we already have, but getNextObjectID
    // fails with 30401.
    ChildProcess child(engineChildPath(), {"hold-lock", path, "376"});
    ASSERT_EQ(child.readLine(), "locked");
    EXPECT_EQ(engineFailure([&] { pages.getNextObjectID(); }).first, 30401);
}

TEST(ByteLocksBetweenProcesses, CommitInterruptedAfterStateOneNeedsRepair)
{
    TempDir dir;
    const std::string path = newDatabase(dir);
    // The child is stopped by SIGKILL inside a commit; wait reports that as the negated signal
    // number.
    ChildProcess child(engineChildPath(), {"crash-in-commit", path});
    EXPECT_EQ(child.wait(), -SIGKILL);
    // peek reads the single byte at file offset 42.
    EXPECT_EQ(file_test::peek<std::uint8_t>(path, 42), 1) << "DatabaseState left at 1";

    DiskPageManager pages;
    pages.setLockRetry(kQuickRetry);
    // An open that finds that state succeeds and reports needsRepair.
    EXPECT_TRUE(pages.openDatabaseFile(path, Password{}, OpenMode{}).needsRepair);
}

TEST(ByteLocksBetweenProcesses, OpenModesOfAnotherProcessDecideOurs)
{
    TempDir dir;
    const std::string path = newDatabase(dir);
    struct Case {
        const char* theirs;
        bool oursMultiUser;
        int openCode;
        bool readOnly;
    };
    // Their exclusive open refuses ours with 30364. Their single-user open lets ours in read-only.
    // Multi-user on both sides gives read-write.
    for (const Case c : {
             Case{"exclusive", false, 30364, false},
             Case{"single-user", false, 0, true},
             Case{"multi-user", true, 0, false},
         }) {
        ChildProcess child(engineChildPath(), {"hold-open", path, c.theirs});
        ASSERT_EQ(child.readLine(), "open") << c.theirs;
        DiskPageManager pages;
        pages.setLockRetry(kQuickRetry);
        OpenMode mode;
        mode.multiUser = c.oursMultiUser;
        OpenResult result;
        // engineFailure's .first is the native code, 0 when the open succeeded, so result is only
        // checked in that case.
        EXPECT_EQ(engineFailure([&] { result = pages.openDatabaseFile(path, Password{}, mode); }).first,
                  c.openCode)
            << c.theirs;
        if (c.openCode == 0) {
            EXPECT_EQ(result.mode.readOnly, c.readOnly) << c.theirs;
        }
    }
}
