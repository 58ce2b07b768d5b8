/*
 * Tests InternalDBTransactedAccessFile over a DiskPageManager: how many pages content takes, how a
 * session's writes stay private until commit or rollback, how shrinking trims the page chain and
 * frees pages at commit, compressed storage, and the errors raised by damaged, closed or doubly
 * created files. The Database helper creates a fresh file, reopens it so reads come from disk, and
 * walks the on-disk chain itself by following each page's next link. Checks mix the handle's own
 * reads with raw peek and poke on the file.
 */
#include "engine/file/internal_db_transacted_access_file.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "engine/file/database_free_space_manager.h"
#include "engine/file/disk_page_manager.h"
#include "engine/file/file_test_support.h"
#include "engine/support/temp_dir.h"

using namespace engine;
using file_test::engineFailure;
using file_test::peek;
using file_test::poke;
using testing_support::TempDir;

namespace {

// Session 0, used as an ordinary session beside kSystemSessionId.
constexpr SessionId kSession{0};
constexpr std::int32_t kData = 4096 - 40;   // PageDataSize

// Byte i is (i * 31 + seed) % 251, e.g. i = 1 with seed 1 gives 32; distinct seeds give distinct
// contents, so reading an old version would show.
std::vector<std::byte> pattern(std::size_t size, int seed = 1)
{
    std::vector<std::byte> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::byte>((i * 31 + static_cast<std::size_t>(seed)) % 251);
    return bytes;
}

// A fresh database file open in a page manager.
struct Database {
    TempDir dir;
    std::string path = dir.file("db.abs");
    DiskPageManager pages;

    Database() { pages.createDatabaseFile(path, Password{}, 8, 4096); }

    // Closing and reopening drops cached pages, so the next reads go to the file.
    void reopen()
    {
        pages.closeDatabaseFile();
        pages.openDatabaseFile(path, Password{}, OpenMode{});
    }
    std::int64_t pageOffset(std::int32_t page) const { return 380 + std::int64_t{page} * 4096; }

    std::vector<std::int32_t> chain(PageNo start)
    {
        std::vector<std::int32_t> pagesSeen;
        // Follows the int32 next-page link at page offset 10 until -1; e.g. start 2 linking to 5,
        // whose link is -1, gives {2, 5}.
        for (std::int32_t n = start.value(); n != -1; n = peek<std::int32_t>(path, pageOffset(n) + 10))
            pagesSeen.push_back(n);
        return pagesSeen;
    }
};

} // namespace

TEST(InternalDBTransactedAccessFile, ContentFillsAsManyPagesAsItNeeds)
{
    struct Case {
        std::size_t size;
        std::size_t pages;
    };
    // The start page holds 4056 - 10 = 4046 content bytes and each further page 4056, so 4047
    // bytes need two pages, 8102 still two and 12168 four; even empty content keeps its start
    // page.
    for (const Case c : {
             Case{0, 1},
             Case{1, 1},
             Case{kData - 10, 1},
             Case{kData - 9, 2},
             Case{2 * kData - 10, 2},
             Case{3 * kData, 4},
         }) {
        Database db;
        InternalDBTransactedAccessFile file(db.pages, PageType::TableMostUpdated);
        file.createInternalFile(kSession);
        const auto content = pattern(c.size);
        file.writeFile(kSession, content, 0, 0);
        db.pages.commitSession(kSession);
        const PageNo start = file.startPage();

        db.reopen();
        EXPECT_EQ(db.chain(start).size(), c.pages) << c.size;
        InternalDBTransactedAccessFile again(db.pages, PageType::TableMostUpdated);
        again.openInternalFile(start);
        const auto size = again.getSize(kSession, true);
        EXPECT_EQ(size.fileSize, static_cast<std::int32_t>(c.size));
        EXPECT_EQ(size.uncompressedSize, static_cast<std::int32_t>(c.size));
        EXPECT_EQ(size.compAlg, 0);
        EXPECT_TRUE(size.startPageReadFromDisk) << "first read after the open";
        EXPECT_EQ(again.readAll(kSession, true), content) << c.size;
        // The first data byte of the start page holds the header length, 10.
        EXPECT_EQ(peek<std::uint8_t>(db.path, db.pageOffset(start.value()) + 40), 10) << "header length";
    }
}

TEST(InternalDBTransactedAccessFile, ChangesStayWithTheirSessionUntilCommitted)
{
    Database db;
    InternalDBTransactedAccessFile file(db.pages, PageType::TableMostUpdated);
    file.createInternalFile(kSystemSessionId);
    file.writeFile(kSystemSessionId, pattern(100, 1), 0, 0);
    db.pages.commitSession(kSystemSessionId);

    // kSession's 5000 bytes need a second page; meanwhile the system session keeps reading the
    // committed 100 bytes.
    file.writeFile(kSession, pattern(5000, 2), 0, 0);
    EXPECT_EQ(file.readAll(kSession, true), pattern(5000, 2));
    EXPECT_EQ(file.readAll(kSystemSessionId, true), pattern(100, 1)) << "other sessions see the committed file";
    // Rollback discards kSession's private version, after which it reads the committed content
    // again.
    db.pages.rollbackSession(kSession);
    EXPECT_EQ(file.readAll(kSession, true), pattern(100, 1)) << "rolled back";
}

TEST(InternalDBTransactedAccessFile, ShrinkingEndsTheChainAndFreesTheRestAtCommit)
{
    Database db;
    InternalDBTransactedAccessFile file(db.pages, PageType::TableMetaData);
    file.createInternalFile(kSession);
    // 12068 bytes fit three pages, whose capacity is 4046 + 2 * 4056 = 12158.
    file.writeFile(kSession, pattern(3 * kData - 100), 0, 0);
    db.pages.commitSession(kSession);
    const std::vector<std::int32_t> three = db.chain(file.startPage());
    ASSERT_EQ(three.size(), 3u);

    file.writeFile(kSession, pattern(50, 7), 0, 0);
    // The 50-byte rewrite needs only the start page, yet the old third page stays in use until the
    // commit.
    EXPECT_TRUE(db.pages.freeSpace().isPageUsed(PageNo(three[2]))) << "freed only at commit";
    db.pages.commitSession(kSession);
    EXPECT_EQ(db.chain(file.startPage()), std::vector<std::int32_t>{three[0]});
    for (const std::int32_t gone : {three[1], three[2]}) {
        EXPECT_FALSE(db.pages.freeSpace().isPageUsed(PageNo(gone))) << gone;
        // Freed pages carry 0x7FFFFFFF in the int32 at page offset 4.
        EXPECT_EQ(peek<std::int32_t>(db.path, db.pageOffset(gone) + 4), 0x7FFFFFFF) << gone;
    }
    EXPECT_EQ(file.readAll(kSession, true), pattern(50, 7));

    // Deleting closes the handle at once; the start page is found free after the following commit.
    file.deleteInternalFile(kSession);
    EXPECT_FALSE(file.isOpen());
    db.pages.commitSession(kSession);
    EXPECT_FALSE(db.pages.freeSpace().isPageUsed(PageNo(three[0])));
}

TEST(InternalDBTransactedAccessFile, CompressedContentIsStoredSmallerAndReadBackWhole)
{
    Database db;
    InternalDBTransactedAccessFile file(db.pages, PageType::TableMetaData);
    file.createInternalFile(kSession);
    std::vector<std::byte> metadata(20000, std::byte{'m'});
    metadata[100] = std::byte{'x'};
    // Passing 1 and 1 as the last two arguments gives compAlg 1 below; the long run of 'm' shrinks
    // below 200 bytes and fits one page.
    file.writeFile(kSession, metadata, 1, 1);
    db.pages.commitSession(kSession);

    const auto size = file.getSize(kSession, true);
    EXPECT_EQ(size.compAlg, 1);
    EXPECT_EQ(size.uncompressedSize, 20000);
    EXPECT_LT(size.fileSize, 200);
    EXPECT_EQ(db.chain(file.startPage()).size(), 1u);
    EXPECT_EQ(file.readAll(kSession, true), metadata);
    // A 101-byte read returns the first 101 decompressed bytes, reaching the lone 'x' at index
    // 100.
    std::vector<std::byte> head(101);
    file.readFile(kSession, head, true);
    EXPECT_EQ(head[100], std::byte{'x'});

    file.writeFile(kSession, {}, 1, 1);
    EXPECT_EQ(file.getSize(kSession, true).compAlg, 0) << "empty content is never compressed";
    EXPECT_TRUE(file.readAll(kSession, true).empty());
}

TEST(InternalDBTransactedAccessFile, DamagedFilesFailWithTheirOwnMessages)
{
    Database db;
    InternalDBTransactedAccessFile compressed(db.pages, PageType::TableMetaData);
    compressed.createInternalFile(kSession);
    // The plain file's 8112 bytes plus its header span three pages.
    compressed.writeFile(kSession, pattern(9000), 1, 1);
    InternalDBTransactedAccessFile plain(db.pages, PageType::TableMostUpdated);
    plain.createInternalFile(kSession);
    plain.writeFile(kSession, pattern(2 * kData), 0, 0);
    db.pages.commitSession(kSession);
    const PageNo metaStart = compressed.startPage();
    const PageNo plainStart = plain.startPage();
    // Overwrites data offset 12: past the 10-byte header, two bytes into the compressed stream.
    poke<std::uint32_t>(db.path, db.pageOffset(metaStart.value()) + 40 + 10 + 2, 0xDEADBEEF);
    // Ends the chain at the start page while the file still records 8112 bytes.
    poke<std::int32_t>(db.path, db.pageOffset(plainStart.value()) + 10, -1);   // chain cut short
    // Reopening drops the cached pages, so the damage is read from disk.
    db.reopen();

    InternalDBTransactedAccessFile meta(db.pages, PageType::TableMetaData);
    meta.openInternalFile(metaStart);
    InternalDBTransactedAccessFile cut(db.pages, PageType::TableMostUpdated);
    cut.openInternalFile(plainStart);
    // Opening with the wrong type succeeds; the mismatch only surfaces when a read checks the
    // page.
    InternalDBTransactedAccessFile wrongType(db.pages, PageType::TableList);
    wrongType.openInternalFile(plainStart);
    // One byte more than the 8112-byte file size.
    std::vector<std::byte> tooMuch(2 * kData + 1);
    struct Case {
        const char* what;
        std::function<void()> run;
        int code;
        const char* text;
    };
    // wrongType has to run before cut, which reads the same start page and would put it in the
    // cache.
    for (const Case& c : {
             // First, while the page is not cached: only pages read from the file are checked.
             Case{"page of another type", [&] { wrongType.readAll(kSession, true); }, 20153,
                  "Expecting type 6, but found 9"},
             Case{"damaged compressed bytes", [&] { meta.readAll(kSession, true); }, 20189,
                  "Table file decompression error. Possible table corruption - Native error: 20189"},
             Case{"chain shorter than the file", [&] { cut.readAll(kSession, true); }, 30388,
                  "Cannot Read % bytes from internal file. FileSize=%d. ReadSize=%d, Count=%d "
                  "Arguments are invalid!"},
             Case{"reading more than the file holds", [&] { cut.readFile(kSession, tooMuch, true); },
                  30387, "Cannot Read internal file. FileSize=8112. ReadSize=8113"},
         }) {
        const auto [code, text] = engineFailure(c.run);
        EXPECT_EQ(code, c.code) << c.what << ": " << text;
        // Only part of each message is matched, as a substring.
        EXPECT_NE(text.find(c.text), std::string::npos) << c.what << ": " << text;
    }
}

TEST(InternalDBTransactedAccessFile, ClosedOrAlreadyCreatedFilesRefuseWork)
{
    Database db;
    InternalDBTransactedAccessFile file(db.pages, PageType::TableMostUpdated);
    std::vector<std::byte> buffer(1);
    struct Case {
        std::function<void()> run;
        const char* operation;
    };
    // A handle that was never opened refuses each operation with 30389 and names the operation in
    // the message.
    for (const Case& c : {
             Case{[&] { file.getSize(kSession, true); }, "GetSize"},
             Case{[&] { file.readFile(kSession, buffer, true); }, "ReadFile"},
             Case{[&] { file.writeFile(kSession, buffer, 0, 0); }, "WriteFile"},
             Case{[&] { file.setSize(kSession, 1, 0, 1); }, "SetSize"},
         }) {
        const auto [code, text] = engineFailure(c.run);
        EXPECT_EQ(code, 30389) << c.operation;
        EXPECT_EQ(text, std::string("Cannot perform this operation (") + c.operation +
                            ") on closed internal file - Native error: 30389");
    }
    // In the fresh database the file starts on page 2, which the second create's message reports.
    file.createInternalFile(kSession);
    const auto [code, text] = engineFailure([&] { file.createInternalFile(kSession); });
    EXPECT_EQ(code, 30383);
    EXPECT_NE(text.find("File already exists. StartPageNo=2"), std::string::npos) << text;
    // Rollback discards the file created under kSession.
    db.pages.rollbackSession(kSession);
}
