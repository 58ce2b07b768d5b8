/*
 * Tests a disk page manager that creates and opens database files, reads and writes fixed-size
 * pages, counts object ids, takes byte locks, grows and truncates the file and runs pages through
 * an optional buffer cipher. Most tests build a file through one manager and then read raw bytes
 * back with peek or damage them with poke, so the expected numbers pin the on-disk layout: a
 * 76-byte header, a 280-byte password block, a 20-byte lock area, a 4-byte object-id counter, and
 * then pages starting at offset 380. A manager holds one file at a time, so each reopen uses a new
 * manager or first closes the old one.
 */
#include "engine/file/disk_page_manager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>

#include "engine/core/crc32.h"
#include "engine/file/database_free_space_manager.h"
#include "engine/file/file_test_support.h"
#include "engine/support/temp_dir.h"

using namespace engine;
using file_test::engineFailure;
using file_test::peek;
using file_test::poke;
using testing_support::TempDir;

namespace {

// Every test runs in this one session, so commitSession and rollbackSession here always act on all
// pages a test changed.
constexpr SessionId kSession{0};
// Lock retry settings small enough that the locked-area tests fail fast instead of waiting out the
// default policy.
constexpr RetryPolicy kQuickRetry{3, std::chrono::milliseconds(1)};

// A file with one committed page (page 2, type TableRecord, data starting "hello").
std::string databaseWithOnePage(const TempDir& dir, const std::string& name = "db.abs")
{
    const std::string path = dir.file(name);
    DiskPageManager pages;
    // 8 pages per extent and 4096-byte pages, the same settings most tests assume when they
    // compute offsets such as 380 + 2 * 4096.
    pages.createDatabaseFile(path, Password{}, 8, 4096);
    // The first page added to a fresh file is page 2, which is why the tests below read PageNo(2)
    // back.
    Page& p = pages.addPage(kSession, PageType::TableRecord);
    std::copy_n("hello", 5, reinterpret_cast<char*>(p.data().data()));
    pages.releasePage(p);
    pages.commitSession(kSession);
    return path;
}

// A new empty file of 4096-byte pages, open in `pages`.
struct FreshFile {
    // Members are built in declaration order, so dir must come before path, and path and pages
    // before the constructor body that creates the file.
    TempDir dir;
    std::string path = dir.file("db.abs");
    DiskPageManager pages;
    FreshFile() { pages.createDatabaseFile(path, Password{}, 8, 4096); }
};

// Returns the first n bytes of the page's data area, which follows the page head, as text for
// comparing with the "hello" the helpers write.
std::string dataText(const Page& page, std::size_t n)
{
    return {reinterpret_cast<const char*>(page.data().data()), n};
}

// Test stand-in for the page cipher: XOR with a key made from algorithm and password, which is
// enough to tell encrypted from plain bytes and a wrong password from the right one.
class XorCipher : public BufferCipher {
public:
    // Encryption and decryption are the same XOR, so applying apply twice with the same algorithm
    // and password restores the bytes.
    bool encryptBuffer(std::uint8_t algorithm, std::string_view password,
                       std::span<std::byte> buffer) const override
    {
        return apply(algorithm, password, buffer);
    }
    bool decryptBuffer(std::uint8_t algorithm, std::string_view password,
                       std::span<std::byte> buffer) const override
    {
        return apply(algorithm, password, buffer);
    }

private:
    static bool apply(std::uint8_t algorithm, std::string_view password, std::span<std::byte> b)
    {
        // Refusing algorithms above 7 gives a way to make a cipher call fail.
        if (algorithm > 7)
            return false;
        for (std::size_t i = 0; i < b.size(); ++i) {
            // The key byte depends on the password character, the algorithm and the position mod
            // 7, so a password differing in a single character, such as "gehein" against "geheim",
            // yields different plain bytes.
            const char key = password.empty() ? 'k' : password[i % password.size()];
            b[i] ^= static_cast<std::byte>(key + algorithm + i % 7);
        }
        return true;
    }
};

} // namespace

// The expected size 380 is the sum of the areas before page 0: 76 header bytes, 280 password-block
// bytes, 20 lock-area bytes and 4 NextObjectID bytes, with no pages yet.
TEST(DiskPageManager, NewFileHoldsOnlyTheAreasBeforeThePages)
{
    TempDir dir;
    const std::string path = dir.file("new.abs");
    {
        DiskPageManager pages;
        pages.createDatabaseFile(path, Password{}, 8, 4096);
    }
    EXPECT_EQ(std::filesystem::file_size(path), 380u);
    EXPECT_EQ(peek<std::int16_t>(path, 76), 280) << "password block size";
    EXPECT_EQ(peek<std::int16_t>(path, 356), 20) << "lock area size";
    EXPECT_EQ(peek<std::int32_t>(path, 376), 0) << "NextObjectID";

    DiskPageManager pages;
    const OpenResult r = pages.openDatabaseFile(path, Password{}, OpenMode{});
    EXPECT_FALSE(r.needsRepair);
    EXPECT_FALSE(r.mode.readOnly);
    const DatabaseHeader& h = pages.header();
    EXPECT_EQ(h.signatureText(), "DEV0UREVUREZIZUR");
    EXPECT_EQ(h.headerSize, 76);
    EXPECT_DOUBLE_EQ(h.version, 5.18);
    EXPECT_EQ(h.pageSize, 4096);
    EXPECT_EQ(h.pagesPerExtent, 8);
    EXPECT_EQ(h.totalPageCount, 0);
    EXPECT_EQ(h.lastUsedPageNo, -1);
    EXPECT_EQ(h.changeCount, 0);
    EXPECT_EQ(h.databaseState, 2);
    EXPECT_EQ(h.encrypted, 0);
    // pageBase equals the file size of the new file because the page area begins right where the
    // fixed areas end.
    EXPECT_EQ(pages.areas().pageBase, 380);
    // 4096 minus a 40-byte page head; the other tests find the page data at page offset 40.
    EXPECT_EQ(pages.pageDataSize(), 4056);
}

// Each case writes a bad file over the same path, opens it with a new manager and checks the error
// code and the message prefix; closeDatabaseFile afterwards lets the next case reuse the path.
TEST(DiskPageManager, OpenRejectsWhatIsNotAnIntactDatabase)
{
    TempDir dir;
    const std::vector<char> good = file_test::readBytes(databaseWithOnePage(dir, "good.abs"));
    struct Case {
        const char* what;
        std::function<std::vector<char>()> bytes;
        int code;
        const char* text;   // start of the message
    };
    // Copies the intact file and overwrites bytes at the given offset, so a case changes one
    // header field and leaves the rest intact.
    const auto changed = [&good](std::size_t at, std::vector<char> with) {
        std::vector<char> b = good;
        std::copy(with.begin(), with.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        return b;
    };
    // The cut cases cut at 200, inside the password block that spans 76 to 356, and at 357, which
    // keeps one of the two bytes of the lock-area size at 356; the byte pairs are little-endian,
    // so {0x2C, 0x01} is 300 and {-4, -1} is -4 as an int16.
    for (const Case& c : {
             Case{"empty", [] { return std::vector<char>{}; }, 10464, "Cannot Read from file"},
             Case{"foreign", [] { return std::vector<char>(5000, 'q'); }, 10470,
                  "Invalid file format. Found signature: 'qqqqqqqqqqqqqqqq', expected: "
                  "'DEV0UREVUREZIZUR'"},
             Case{"zeros", [] { return std::vector<char>(5000, 0); }, 10470,
                  "Invalid file format. Found signature: '', expected: 'DEV0UREVUREZIZUR'"},
             Case{"cut in the password block",
                  [&] { return std::vector<char>(good.begin(), good.begin() + 200); }, 30439,
                  "Cannot Read from file"},
             Case{"cut before the lock area size",
                  [&] { return std::vector<char>(good.begin(), good.begin() + 357); }, 30442,
                  "Cannot Read from file"},
             Case{"password block size 300", [&] { return changed(76, {0x2C, 0x01}); }, 20237,
                  "Invalid database format"},
             Case{"page size 0", [&] { return changed(26, {0, 0}); }, 20237,
                  "Invalid database format"},
             Case{"page size -4", [&] { return changed(26, {-4, -1}); }, 20237,
                  "Invalid database format"},
             Case{"0 pages per extent", [&] { return changed(28, {0, 0}); }, 20237,
                  "Invalid database format"},
         }) {
        const std::string path = dir.file("bad.abs");
        file_test::writeBytes(path, c.bytes());
        DiskPageManager pages;
        const auto [code, text] = engineFailure([&] { pages.openDatabaseFile(path, Password{}, OpenMode{}); });
        EXPECT_EQ(code, c.code) << c.what;
        // rfind with position 0 only matches at the start, so this checks that the message begins
        // with the expected text.
        EXPECT_EQ(text.rfind(c.text, 0), 0u) << c.what << ": " << text;
        pages.closeDatabaseFile();
    }
}

// The database starts 5000 bytes into the file, so every area offset found on open is shifted by
// 5000, including the page base 5380 and the counter at 5376.
TEST(DiskPageManager, OpensAHeaderBehindOtherData)
{
    TempDir dir;
    std::vector<char> bytes(5000, 'z');
    const std::vector<char> db = file_test::readBytes(databaseWithOnePage(dir));
    bytes.insert(bytes.end(), db.begin(), db.end());
    const std::string path = dir.file("appended.abs");
    file_test::writeBytes(path, bytes);

    DiskPageManager pages;
    pages.openDatabaseFile(path, Password{}, OpenMode{});
    const FileAreas& a = pages.areas();
    EXPECT_EQ(a.header, 5000);
    EXPECT_EQ(a.passwordBlock, 5076);
    EXPECT_EQ(a.lockArea, 5356);
    EXPECT_EQ(a.objectIdCounter, 5376);
    EXPECT_EQ(a.pageBase, 5380);
    Page& p = pages.getPage(kSession, PageNo(2), true, PageType::TableRecord);
    EXPECT_EQ(dataText(p, 5), "hello");
    pages.releasePage(p);
    EXPECT_EQ(pages.getNextObjectID(), 1);
    // The counter is written at the shifted offset, not at 376, so writes follow the located
    // header too.
    EXPECT_EQ(peek<std::int32_t>(path, 5376), 1);
}

// The cases run in order on the same file, so damage accumulates: the second sets DatabaseState to
// 1, the third restores 2 but sets the version double at offset 18 to 2.5, so only the version
// triggers repair there.
TEST(DiskPageManager, InterruptedCommitOrOldVersionNeedsRepair)
{
    TempDir dir;
    const std::string path = databaseWithOnePage(dir);
    struct Case {
        std::function<void()> damage;
        bool needsRepair;
    };
    for (const Case& c : {
             Case{[&] {}, false},
             Case{[&] { poke<std::uint8_t>(path, 42, 1); }, true},
             Case{[&] {
                      poke<std::uint8_t>(path, 42, 2);
                      poke<double>(path, 18, 2.5);
                  },
                  true},
         }) {
        c.damage();
        DiskPageManager pages;
        // A fresh manager per case, because each open reads the header as it now stands on disk.
        EXPECT_EQ(pages.openDatabaseFile(path, Password{}, OpenMode{}).needsRepair, c.needsRepair);
    }
}

// With write permission removed, the open reports read-only and turns off multi-user mode although
// the caller asked for it.
TEST(DiskPageManager, ReadOnlyFileIsOpenedReadOnlyAndSingleUser)
{
    TempDir dir;
    const std::string path = databaseWithOnePage(dir);
    ::chmod(path.c_str(), 0444);
    DiskPageManager pages;
    OpenMode asked;
    asked.multiUser = true;
    const OpenResult r = pages.openDatabaseFile(path, Password{}, asked);
    EXPECT_TRUE(r.mode.readOnly);
    EXPECT_FALSE(r.mode.multiUser);
    EXPECT_TRUE(pages.isReadOnly());

    // In read-only mode ids are drawn at random within 1..10000 and never stored, so five draws
    // are expected to contain at least two different values.
    std::set<std::int32_t> ids;
    for (int i = 0; i < 5; ++i) {
        const std::int32_t id = pages.getNextObjectID();
        EXPECT_GE(id, 1);
        EXPECT_LE(id, 10000);
        ids.insert(id);
    }
    EXPECT_GT(ids.size(), 1u) << "random ids, not the same one each time";
    EXPECT_EQ(pages.storedNextObjectID(), 0) << "nothing is stored";
    // Writing the header fails because the file is read-only.
    EXPECT_EQ(engineFailure([&] { pages.writeHeader(); }).first, 10462);
}

// Ids start at 1 on a file whose stored counter is 0 and continue from the stored value after
// reopening, so 1 and 2 are handed out and the next manager gets 3.
TEST(DiskPageManager, ObjectIdsCountUpAndPersist)
{
    TempDir dir;
    const std::string path = databaseWithOnePage(dir);
    {
        DiskPageManager pages;
        EXPECT_EQ(engineFailure([&] { pages.getNextObjectID(); }).second,
                  "Error - database file is not opened. - Native error: 30399");
        pages.openDatabaseFile(path, Password{}, OpenMode{});
        EXPECT_EQ(pages.getNextObjectID(), 1);
        EXPECT_EQ(pages.getNextObjectID(), 2);
    }
    DiskPageManager pages;
    pages.openDatabaseFile(path, Password{}, OpenMode{});
    EXPECT_EQ(pages.getNextObjectID(), 3);
}

// The version is advanced on each write and stored in the page on disk as well as in the Page
// object; the cases show the counter wrapping from 0x7FFFFFFC to 0, so a write never yields
// 0x7FFFFFFD or higher.
TEST(DiskPageManager, WritePageAdvancesTheVersionAndSkipsTheReservedValues)
{
    TempDir dir;
    DiskPageManager pages;
    pages.createDatabaseFile(dir.file("db.abs"), Password{}, 8, 4096);
    const PageNo n = pages.freeSpace().allocatePage();
    struct Case {
        std::int32_t before, after;
    };
    // Each case builds a new Page for the same number, so the version under test comes only from
    // setVersion, not from the previous write.
    for (const Case c : {Case{0, 1}, Case{41, 42}, Case{0x7FFFFFFB, 0x7FFFFFFC},
                         Case{0x7FFFFFFC, 0}, Case{0x7FFFFFFF, 0}}) {
        Page page(n);
        page.allocateAndInitialise(4096);
        page.setVersion(c.before);
        pages.writePage(page);
        EXPECT_EQ(page.version(), c.after) << c.before;
        EXPECT_EQ(pages.readPageVersion(n), c.after) << c.before;
    }
    // writePageVersion stores a chosen value directly, with no increment, which lets
    // kFreedPageVersion be written although writePage never produces it.
    pages.writePageVersion(n, kFreedPageVersion);
    EXPECT_EQ(pages.readPageVersion(n), kFreedPageVersion);
}

// Page 500 lies past the end of a file with a few pages, so the read fails and both the Page and
// readPageVersion report the freed version.
TEST(DiskPageManager, UnreadablePagesCarryTheFreedVersion)
{
    TempDir dir;
    DiskPageManager pages;
    pages.openDatabaseFile(databaseWithOnePage(dir), Password{}, OpenMode{});
    Page beyond(PageNo(500));
    EXPECT_FALSE(pages.readPage(beyond));
    EXPECT_EQ(beyond.version(), kFreedPageVersion);
    EXPECT_EQ(pages.readPageVersion(PageNo(500)), kFreedPageVersion);

    // A default Page has number -1, which readPage rejects with an error instead of a failed read.
    Page none;
    EXPECT_EQ(engineFailure([&] { pages.readPage(none); }).second,
              "Invalid PageNo = -1 - Native error: 10471");
}

// A part may end exactly at the page end: 4092 plus 4 bytes is 4096, while 4093 plus 4 is 4097 and
// is rejected with that sum in the message.
TEST(DiskPageManager, PagePartsStayInsideTheirPage)
{
    TempDir dir;
    DiskPageManager pages;
    pages.openDatabaseFile(databaseWithOnePage(dir), Password{}, OpenMode{});
    const std::array<std::byte, 4> in{std::byte{9}, std::byte{8}, std::byte{7}, std::byte{6}};
    pages.writePagePart(in, PageNo(2), 4092);
    std::array<std::byte, 4> out{};
    pages.readPagePart(out, PageNo(2), 4092);
    EXPECT_EQ(out, in);

    EXPECT_EQ(engineFailure([&] { pages.readPagePart(out, PageNo(2), 4093); }).second,
              "Error - invalid page offset = 4097, page size = 4096 - Native error: 10476");
    EXPECT_EQ(engineFailure([&] { pages.writePagePart(in, PageNo(2), 4093); }).first, 10477);
    // Page 900 is past the end of the file, which fails with its own code before any offset check.
    EXPECT_EQ(engineFailure([&] { pages.readPagePart(out, PageNo(900), 0); }).first, 10474);
}

// A second handle on the same file sees the manager's byte locks, so each check looks from outside
// the manager.
TEST(DiskPageManager, DatabaseLockNestsAndConflictsWithOtherOpens)
{
    TempDir dir;
    const std::string path = databaseWithOnePage(dir);
    DiskPageManager pages;
    pages.openDatabaseFile(path, Password{}, OpenMode{});
    DatabaseFile other;
    other.openFile(path, AccessMode::ReadWrite, ShareMode::ReadWrite);
    // Offset 360 lies in the lock area, 4 bytes after its start at 356.
    constexpr std::int64_t kDatabaseLockByte = 360;

    // The database lock nests: two lock calls need two unlocks before the byte is free.
    ASSERT_TRUE(pages.lockDatabase());
    ASSERT_TRUE(pages.lockDatabase());
    EXPECT_TRUE(other.isByteLocked(kDatabaseLockByte));
    pages.unlockDatabase();
    EXPECT_TRUE(other.isByteLocked(kDatabaseLockByte)) << "still held once";
    pages.unlockDatabase();
    EXPECT_FALSE(other.isByteLocked(kDatabaseLockByte));

    // While another handle holds the byte, lockDatabase returns false without raising and without
    // counting, so the single unlock after the next success releases it.
    ASSERT_TRUE(other.lockByte(kDatabaseLockByte));
    EXPECT_FALSE(pages.lockDatabase());
    other.unlockByte(kDatabaseLockByte);
    EXPECT_TRUE(pages.lockDatabase());
    pages.unlockDatabase();
    EXPECT_FALSE(other.isByteLocked(kDatabaseLockByte)) << "the failed call was not counted";

    ASSERT_TRUE(pages.lockTables());
    EXPECT_TRUE(other.isByteLocked(359));
    EXPECT_TRUE(pages.unlockTables());
    ASSERT_TRUE(pages.lockPageByte(PageNo(2), 17));
    // A page byte lock sits at pageBase + pageNo * pageSize + offset, here 380 + 8192 + 17.
    EXPECT_TRUE(other.isByteLocked(380 + 2 * 4096 + 17));
    // The region 10..17 covers the locked byte 17, while the region 18..25 starts just past it.
    EXPECT_TRUE(pages.isPageRegionLocked(PageNo(2), 10, 8));
    EXPECT_FALSE(pages.isPageRegionLocked(PageNo(2), 18, 8));
    EXPECT_TRUE(pages.unlockPageByte(PageNo(2), 17));
}

// Another handle holds lock bytes so that each operation runs out of quick retries and reports its
// own code.
TEST(DiskPageManager, LockedAreasFailAfterBoundedRetries)
{
    TempDir dir;
    const std::string path = databaseWithOnePage(dir);
    DatabaseFile other;
    other.openFile(path, AccessMode::ReadWrite, ShareMode::ReadWrite);
    DiskPageManager pages;
    pages.setLockRetry(kQuickRetry);

    // Byte 360 held elsewhere makes the open fail as a locked database.
    ASSERT_TRUE(other.lockByte(360));
    EXPECT_EQ(engineFailure([&] { pages.openDatabaseFile(path, Password{}, OpenMode{}); }).second,
              "Database is locked - Native error: 20230");
    pages.closeDatabaseFile();
    other.unlockByte(360);
    pages.openDatabaseFile(path, Password{}, OpenMode{});

    // Byte 376 is the first byte of the NextObjectID counter, so locking it blocks
    // getNextObjectID.
    ASSERT_TRUE(other.lockByte(376));
    EXPECT_EQ(engineFailure([&] { pages.getNextObjectID(); }).second,
              "Cannot get NextObjectID. File area is Locked. - Native error: 30401");
    other.unlockByte(376);

    // With the database byte held elsewhere, page counting, allocation, freeing and adding pages
    // each fail with their own code.
    ASSERT_TRUE(other.lockByte(360));
    EXPECT_EQ(engineFailure([&] { pages.getTotalPageCount(); }).first, 20236);
    EXPECT_EQ(engineFailure([&] { pages.freeSpace().allocatePage(); }).first, 20231);
    EXPECT_EQ(engineFailure([&] { pages.freeSpace().freePage(PageNo(2)); }).first, 20232);
    EXPECT_EQ(engineFailure([&] { pages.addPage(kSession, PageType::TableRecord); }).first, 20231);
}

// Creating or opening a second file while one is open fails; after closing, header reads and
// writes fail because no file is open.
TEST(DiskPageManager, OneFilePerManager)
{
    TempDir dir;
    DiskPageManager pages;
    pages.createDatabaseFile(dir.file("a.abs"), Password{}, 8, 4096);
    EXPECT_EQ(engineFailure([&] { pages.createDatabaseFile(dir.file("b.abs"), Password{}, 8, 4096); }).second,
              "Error - database file " + dir.file("a.abs") + " is in use. - Native error: 10461");
    EXPECT_EQ(engineFailure([&] { pages.openDatabaseFile(dir.file("a.abs"), Password{}, OpenMode{}); }).first,
              10462);
    pages.closeDatabaseFile();
    EXPECT_EQ(engineFailure([&] { pages.readHeader(); }).first, 10459);
    EXPECT_EQ(engineFailure([&] { pages.writeHeader(); }).first, 10460);
    // A 40-byte page size is rejected as an invalid format.
    EXPECT_EQ(engineFailure([&] { pages.createDatabaseFile(dir.file("c.abs"), Password{}, 8, 40); }).first,
              20237);
}

// Commit writes the header only when the session changed something; the change count at offset 38
// and the state byte at 42 are then set on disk.
TEST(DiskPageManager, CommitMarksTheHeaderAndCountsChanges)
{
    FreshFile file;
    const std::string& path = file.path;
    DiskPageManager& pages = file.pages;
    pages.commitSession(kSession);
    EXPECT_EQ(peek<std::int32_t>(path, 38), 0) << "a session without changes writes nothing";

    Page& p = pages.addPage(kSession, PageType::TableBlob);
    pages.releasePage(p);
    pages.commitSession(kSession);
    EXPECT_EQ(peek<std::int32_t>(path, 38), 1) << "ChangeCount";
    EXPECT_EQ(peek<std::uint8_t>(path, 42), 2) << "DatabaseState";
    // The page type is stored as a uint16 at offset 8 of the page head; TableBlob is written as
    // 11.
    EXPECT_EQ(peek<std::uint16_t>(path, 380 + 2 * 4096 + 8), 11) << "page type on disk";
}

TEST(DiskPageManager, SoleWriterMapsReachTheFileWithEachCommit)
{
    // A sole writer keeps allocation maps and counters in memory between commits; what a commit
    // wrote must never point at pages the file still calls free.
    FreshFile file;
    const std::string& path = file.path;
    DiskPageManager& pages = file.pages;
    pages.setSoleWriter(true);
    for (int i = 0; i < 3; ++i)
        pages.releasePage(pages.addPage(kSession, PageType::TableBlob));
    pages.commitSession(kSession);
    // Page 0's data area at 380 + 40 holds one used bit per page, so 0x1F marks pages 0 to 4: two
    // map pages and the three added pages 2, 3 and 4.
    EXPECT_EQ(peek<std::uint8_t>(path, 380 + 40), 0x1F) << "PFS bits of pages 0..4";
    EXPECT_EQ(peek<std::int32_t>(path, 34), 4) << "LastUsedPageNo";
    EXPECT_EQ(peek<std::int32_t>(path, 30), 6) << "TotalPageCount";

    // A page the commit itself frees is free in the file after it.
    pages.deletePage(kSession, PageNo(3));
    pages.commitSession(kSession);
    EXPECT_EQ(peek<std::uint8_t>(path, 380 + 40), 0x17) << "page 3 freed";

    // Freed by a rollback, the page waits until sole writing ends.
    pages.releasePage(pages.addPage(kSession, PageType::TableBlob));
    pages.rollbackSession(kSession);
    pages.setSoleWriter(false);
    EXPECT_EQ(peek<std::uint8_t>(path, 380 + 40), 0x17);
    EXPECT_EQ(peek<std::int32_t>(path, 34), 4);
    EXPECT_TRUE(pages.freeSpace().isPageUsed(PageNo(4)));
    EXPECT_FALSE(pages.freeSpace().isPageUsed(PageNo(3)));

    // Pages a process wrote early before dying lie beyond the count; a sole writer cuts them.
    pages.file().setSize(380 + 20 * 4096);
    pages.setSoleWriter(true);
    EXPECT_EQ(std::filesystem::file_size(path), 380u + 6 * 4096);
}

// Runs four cases: commit or rollback, each with and without encryption, all with the same cipher.
TEST(DiskPageManager, LongSessionsWriteAddedPagesEarlyAndStillCommitOrRollBack)
{
    // With a cache of 4 pages, a session holding 1024 dirty pages writes the oldest pages it
    // added before going on; the data must be the same as if all had waited for the commit,
    // also when pages are encrypted on their way to the file.
    constexpr int kPages = 1500;
    const auto stamp = [](Page& p, int value) {
        std::copy_n(reinterpret_cast<const std::byte*>(&value), sizeof value, p.data().data());
        p.setModified();
    };
    const auto stamped = [](const Page& p) {
        int value = 0;
        std::copy_n(p.data().data(), sizeof value, reinterpret_cast<std::byte*>(&value));
        return value;
    };
    const XorCipher cipher;
    struct Case {
        bool commit;
        Password password;
    };
    for (const Case& c : {Case{true, {}}, Case{false, {}}, Case{true, {"geheim", 5}}, Case{false, {"geheim", 5}}}) {
        const bool commit = c.commit;
        SCOPED_TRACE(std::string(commit ? "commit" : "rollback") + (c.password.text.empty() ? "" : ", encrypted"));
        TempDir dir;
        const std::string path = dir.file("db.abs");
        {
            DiskPageManager creator(&cipher);
            creator.createDatabaseFile(path, c.password, 8, 4096);
            Page& p = creator.addPage(kSession, PageType::TableRecord);
            std::copy_n("hello", 5, reinterpret_cast<char*>(p.data().data()));
            creator.releasePage(p);
            creator.commitSession(kSession);
        }
        std::vector<PageNo> added;
        {
            // The second argument sets the cache to 4 pages, so most of the 1500 added pages must
            // leave memory before the session ends.
            DiskPageManager pages(&cipher, 4);
            pages.openDatabaseFile(path, c.password, OpenMode{});
            // A committed page changed first is the oldest dirty page, but it must wait.
            Page& committed = pages.getPage(kSession, PageNo(2), true, PageType::TableRecord);
            std::copy_n("HELLO", 5, reinterpret_cast<char*>(committed.data().data()));
            committed.setModified();
            pages.releasePage(committed);
            for (int i = 0; i < kPages; ++i) {
                Page& p = pages.addPage(kSession, PageType::TableBlob);
                stamp(p, i);
                added.push_back(p.pageNo());
                pages.releasePage(p);
            }
            // The first pages were written early; changed again, they must not lose the change.
            for (int i = 0; i < 10; ++i) {
                Page& p = pages.getPage(kSession, added[static_cast<std::size_t>(i)], true, PageType::TableBlob);
                EXPECT_EQ(stamped(p), i);
                stamp(p, -i);
                pages.releasePage(p);
            }
            if (commit) {
                pages.commitSession(kSession);
            } else {
                // After rollback the first added number is handed out again and its data reads as
                // zero, not as the stamp that was written early; the second rollback frees it
                // again.
                pages.rollbackSession(kSession);
                Page& again = pages.addPage(kSession, PageType::TableBlob);
                EXPECT_EQ(again.pageNo(), added.front()) << "added numbers are free again";
                EXPECT_EQ(stamped(again), 0) << "no early-written copy comes back";
                pages.releasePage(again);
                pages.rollbackSession(kSession);
            }
            pages.closeDatabaseFile();
        }
        DiskPageManager reopened(&cipher);
        reopened.openDatabaseFile(path, c.password, OpenMode{});
        Page& first = reopened.getPage(kSession, PageNo(2), true, PageType::TableRecord);
        EXPECT_EQ(dataText(first, 5), commit ? "HELLO" : "hello");
        reopened.releasePage(first);
        // On rollback LastUsedPageNo stays at 2, the one page the creator committed.
        EXPECT_EQ(reopened.header().lastUsedPageNo, commit ? added.back().value() : 2);
        if (commit) {
            // Every seventh added page is checked after reopen, so the test stays fast but still
            // sees both early-written and later-written pages.
            for (int i = 0; i < kPages; i += 7) {
                Page& p = reopened.getPage(kSession, added[static_cast<std::size_t>(i)], true, PageType::TableBlob);
                EXPECT_EQ(stamped(p), i < 10 ? -i : i) << i;
                reopened.releasePage(p);
            }
        }
    }
}

// Uses 1024-byte pages, so file sizes are 380 + n * 1024.
TEST(DiskPageManager, GrowShrinkAndTruncateTheFile)
{
    TempDir dir;
    const std::string path = dir.file("db.abs");
    DiskPageManager pages;
    pages.createDatabaseFile(path, Password{}, 8, 1024);
    pages.freeSpace().allocatePage();   // 6 pages, page 2 used
    // Pages written early by a process that died in its transaction lie beyond the count.
    pages.file().setSize(380 + 9 * 1024);
    // Growing by 4 from the counted 6 gives 10 pages, and the file is sized to exactly that,
    // covering the 3 uncounted pages.
    pages.growFile(4);
    EXPECT_EQ(pages.header().totalPageCount, 10);
    EXPECT_EQ(pages.file().getSize(), 380 + 10 * 1024);
    // Shrinking by one writes the new count 9 to the header at offset 30.
    pages.shrinkFile(1);
    EXPECT_EQ(peek<std::int32_t>(path, 30), 9) << "the header is written";
    // A request larger than the page count is ignored, leaving 9.
    pages.shrinkFile(50);
    EXPECT_EQ(pages.header().totalPageCount, 9) << "more than the file holds: nothing";
    // Tail truncation keeps pages up to the last used one, page 2, so 3 pages and 380 + 3072 bytes
    // remain.
    pages.truncateTailPages();
    EXPECT_EQ(pages.header().totalPageCount, 3);
    EXPECT_EQ(std::filesystem::file_size(path), 380u + 3 * 1024);
}

TEST(DiskPageManager, EncryptedFilesGoThroughTheCipher)
{
    TempDir dir;
    const std::string path = dir.file("secret.abs");
    const XorCipher cipher;
    const Password password{"geheim", 5};
    {
        DiskPageManager pages(&cipher);
        pages.createDatabaseFile(path, password, 8, 4096);
        Page& p = pages.addPage(kSession, PageType::TableRecord);
        std::copy_n("hello", 5, reinterpret_cast<char*>(p.data().data()));
        pages.releasePage(p);
        pages.commitSession(kSession);
    }
    // Offset 43 is the header's encrypted flag, 0xFF here against 0 in a plain file.
    EXPECT_EQ(peek<std::uint8_t>(path, 43), 0xFF);
    EXPECT_EQ(peek<std::uint8_t>(path, 78), 5) << "algorithm in the password block";
    const std::int64_t page2 = 380 + 2 * 4096;
    EXPECT_NE(peek<char>(path, page2 + 40), 'h') << "the data area is enciphered on disk";
    // Each page names its algorithm in the byte at page offset 20.
    EXPECT_EQ(peek<std::uint8_t>(path, page2 + 20), 5) << "the page names its algorithm";
    std::array<char, 4056> plain{};
    std::copy_n("hello", 5, plain.begin());
    // The CRC at page offset 14 covers the plain 4056-byte data area, so it can be checked after
    // decryption to catch a wrong key or damaged bytes.
    EXPECT_EQ(peek<std::uint32_t>(path, page2 + 14),
              calcCrc32(std::span(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size())));
    // The map page's bits stay readable: 0x07 marks pages 0, 1 and 2.
    EXPECT_EQ(peek<std::uint8_t>(path, 380 + 40), 0x07) << "map pages stay plain";

    {
        DiskPageManager pages(&cipher);
        pages.openDatabaseFile(path, password, OpenMode{});
        EXPECT_EQ(pages.cryptoAlgorithm(), 5);
        Page& p = pages.getPage(kSession, PageNo(2), true, PageType::TableRecord);
        EXPECT_EQ(dataText(p, 5), "hello");
        pages.releasePage(p);
    }
    struct Case {
        const char* what;
        const BufferCipher* cipher;
        Password password;
        int code;
    };
    for (const Case& c : {
             // A wrong or empty password fails with one code, and a missing cipher fails with
             // another.
             Case{"wrong password", &cipher, Password{"gehein", 5}, 30445},
             Case{"no password", &cipher, Password{}, 30445},
             Case{"no cipher", nullptr, password, 30447},
         }) {
        DiskPageManager pages(c.cipher);
        EXPECT_EQ(engineFailure([&] { pages.openDatabaseFile(path, c.password, OpenMode{}); }).first,
                  c.code)
            << c.what;
    }

    // Changing one byte of page 2's enciphered data makes the decrypted bytes disagree with the
    // stored CRC, so reading the page fails.
    poke<char>(path, page2 + 100, 'X');
    DiskPageManager pages(&cipher);
    pages.openDatabaseFile(path, password, OpenMode{});
    EXPECT_EQ(engineFailure([&] { pages.getPage(kSession, PageNo(2), true, std::nullopt); }).second,
              "Decrypt page error. Check CRC failed. PageNo: 2 - Native error: 30446");
}
