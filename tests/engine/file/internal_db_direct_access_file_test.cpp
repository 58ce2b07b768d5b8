/*
 * Tests InternalDBDirectAccessFile over a DiskPageManager on a fresh database file: how byte
 * positions map onto the pages of a chain, how byte and region locks land on file bytes that a
 * second page manager sees, which calls are refused, and that deleting frees every page. The
 * Database helper creates a file, commits it and returns its start page; reopen then makes later
 * opens read from disk. Raw reads with peek check what actually reached the file.
 */
#include "engine/file/internal_db_direct_access_file.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/file/database_free_space_manager.h"
#include "engine/file/disk_page_manager.h"
#include "engine/file/file_test_support.h"
#include "engine/support/temp_dir.h"

using namespace engine;
using file_test::engineFailure;
using file_test::peek;
using testing_support::TempDir;

namespace {

// Data bytes per 4096-byte page after its 40-byte header; the start page gives 10 of them to the
// file's own header.
constexpr std::int32_t kData = 4096 - 40;

struct Database {
    TempDir dir;
    std::string path = dir.file("db.abs");
    DiskPageManager pages;

    Database() { pages.createDatabaseFile(path, Password{}, 8, 4096); }

    // A direct-access file of `size` bytes, committed, reopened from the file.
    PageNo committedFile(std::int32_t size, PageType type = PageType::TableLocks)
    {
        InternalDBDirectAccessFile file(pages, type);
        file.createInternalFile(size);
        // Committing the system session puts the new pages on disk, so a reopened manager finds
        // the file.
        pages.commitSession(kSystemSessionId);
        return file.startPage();
    }
    void reopen(bool multiUser = false)
    {
        pages.closeDatabaseFile();
        pages.openDatabaseFile(path, Password{}, OpenMode{multiUser, false, false});
    }
    std::int64_t pageOffset(PageNo page) const { return 380 + std::int64_t{page.value()} * 4096; }
};

} // namespace

TEST(InternalDBDirectAccessFile, SizeOnOpenCoversTheWholeStartPage)
{
    Database db;
    const PageNo start = db.committedFile(20);
    db.reopen();
    InternalDBDirectAccessFile file(db.pages, PageType::TableLocks);
    file.openInternalFile(start);
    // A 20-byte file still owns the whole start page: usableSize is 4056 - 10 = 4046 while getSize
    // reports 20.
    EXPECT_EQ(file.getSize(), 20);
    EXPECT_EQ(file.usableSize(), kData - 10);
    EXPECT_EQ(file.chain(), std::vector<PageNo>{start});
}

TEST(InternalDBDirectAccessFile, PositionsMapOntoThePagesOfTheChain)
{
    Database db;
    // 4156 bytes exceed the 4046 that fit on the start page, so the chain holds two pages.
    const PageNo start = db.committedFile(kData + 100);
    db.reopen();
    InternalDBDirectAccessFile file(db.pages, PageType::TableLocks);
    file.openInternalFile(start);
    ASSERT_EQ(file.chain().size(), 2u);
    const PageNo second = file.chain()[1];

    const std::vector<std::byte> bytes{std::byte{1}, std::byte{2}, std::byte{3}, std::byte{4}};
    // Position 4044 is start page data offset 10 + 4044 = 4054, page bytes 4094 and 4095;
    // positions 4046 and 4047 fall on the second page, which has no file header, at data offsets 0
    // and 1.
    EXPECT_EQ(file.directWriteBuffer(bytes, kData - 12), 4u);
    EXPECT_EQ(peek<std::uint8_t>(db.path, db.pageOffset(start) + 4094), 1) << "last bytes of page 1";
    EXPECT_EQ(peek<std::uint8_t>(db.path, db.pageOffset(start) + 4095), 2);
    EXPECT_EQ(peek<std::uint8_t>(db.path, db.pageOffset(second) + 40), 3) << "D - 10 at data offset 0";
    EXPECT_EQ(peek<std::uint8_t>(db.path, db.pageOffset(second) + 41), 4);
    std::vector<std::byte> back(4);
    EXPECT_EQ(file.directReadBuffer(back, kData - 12), 4u);
    EXPECT_EQ(back, bytes);
    // The file size is stored as an int32 at data offset 1 of the start page.
    EXPECT_EQ(peek<std::int32_t>(db.path, db.pageOffset(start) + 41), kData + 100) << "FileSize";
}

TEST(InternalDBDirectAccessFile, ByteLocksLieOnTheBytesOfTheirPositions)
{
    Database db;
    const PageNo start = db.committedFile(kData + 100);
    db.reopen(true);
    InternalDBDirectAccessFile mine(db.pages, PageType::TableLocks);
    mine.openInternalFile(start);

    DiskPageManager otherPages;
    otherPages.openDatabaseFile(db.path, Password{}, OpenMode{true, false, false});
    InternalDBDirectAccessFile other(otherPages, PageType::TableLocks);
    other.openInternalFile(start);

    // Locking position 4046 locks the file byte at the second page's data offset 0, which the
    // other manager sees through its own file.
    ASSERT_TRUE(mine.lockByte(kData - 10));
    EXPECT_TRUE(otherPages.file().isByteLocked(db.pageOffset(mine.chain()[1]) + 40));
    EXPECT_FALSE(other.lockByte(kData - 10));
    EXPECT_TRUE(other.isByteLocked(kData - 10));
    // The 11 bytes from 4036 reach 4046, the locked byte; 10 bytes stop at 4045, and a zero-length
    // region reports unlocked.
    EXPECT_TRUE(other.isRegionLocked(kData - 20, 11)) << "region across the page boundary";
    EXPECT_FALSE(other.isRegionLocked(kData - 20, 10));
    EXPECT_FALSE(other.isRegionLocked(kData - 10, 0));
    EXPECT_TRUE(mine.isByteLocked(kData - 10)) << "a byte this handle holds counts as locked";

    ASSERT_TRUE(mine.lockFile());
    EXPECT_FALSE(other.lockFile());
    EXPECT_TRUE(mine.unlockFile());
    // other gets the file lock while mine still holds its byte lock, so the test expects the two
    // kinds of lock not to collide.
    EXPECT_TRUE(other.lockFile());
    EXPECT_TRUE(mine.unlockByte(kData - 10));
    EXPECT_TRUE(other.lockByte(kData - 10));
}

TEST(InternalDBDirectAccessFile, RefusesWhatLiesOutsideTheFile)
{
    Database db;
    const PageNo locks = db.committedFile(20);
    const PageNo sessions = db.committedFile(20, PageType::ActiveSessionList);
    db.reopen();
    InternalDBDirectAccessFile file(db.pages, PageType::TableLocks);
    InternalDBDirectAccessFile closed(db.pages, PageType::TableLocks);
    InternalDBDirectAccessFile wrongType(db.pages, PageType::TableLocks);
    file.openInternalFile(locks);
    std::vector<std::byte> two(2);
    struct Case {
        const char* what;
        std::function<void()> run;
        int code;
        std::string text;
    };
    for (const Case& c : {
             // A 2-byte write at 19 would end at 21, past the size 20.
             Case{"write past the end", [&] { file.directWriteBuffer(two, 19); }, 20158,
                  "Cannot write after end of file. FileSize=20. Position=19, Count=2 - Native error: 20158"},
             Case{"position past the usable size", [&] { file.lockByte(kData); }, 20159,
                  "Seek position bigger then file size. FileSize=4046. Position=4056 - Native error: 20159"},
             Case{"closed", [&] { closed.isRegionLocked(0, 1); }, 20156,
                  "Cannot perform this operation (IsRegionLocked) on closed internal file - Native error: 20156"},
             Case{"created twice", [&] { file.createInternalFile(5); }, 20157,
                  "Cannot create Internal file. File already exists. StartPageNo=2 - Native error: 20157"},
             Case{"page of another type", [&] { wrongType.openInternalFile(sessions); }, 20155,
                  "Invalid PageType found: 5 but expecting: 7 - Native error: 20155"},
         }) {
        const auto [code, text] = engineFailure(c.run);
        EXPECT_EQ(code, c.code) << c.what;
        EXPECT_EQ(text, c.text) << c.what;
    }
}

TEST(InternalDBDirectAccessFile, DeletingFreesEveryPageAtTheSystemCommit)
{
    Database db;
    // 3 * 4056 bytes plus the 10-byte header need four pages.
    const PageNo start = db.committedFile(3 * kData);
    db.reopen();
    InternalDBDirectAccessFile file(db.pages, PageType::TableLocks);
    file.openInternalFile(start);
    const std::vector<PageNo> chain = file.chain();
    ASSERT_EQ(chain.size(), 4u);
    file.deleteInternalFile();
    EXPECT_FALSE(file.isOpen());
    // The pages are checked only after the system session commits.
    db.pages.commitSession(kSystemSessionId);
    for (const PageNo p : chain)
        EXPECT_FALSE(db.pages.freeSpace().isPageUsed(p)) << p.value();
}
