/*
 * Tests DatabaseFile through the engine errors it raises and the results it returns. It covers
 * operations on closed or already open objects, bad create and open arguments, positioned and
 * memory-mapped reads, byte-range locks and share modes between two objects on one path, and the
 * writability probe. It also covers reconnecting after a lost handle and finding a database header
 * behind a prefix. engineFailure catches a failure and yields its native code and message text,
 * with code 0 when the call succeeded. Each test works inside its own TempDir.
 */
#include "engine/file/database_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <functional>
#include <vector>

#include "engine/core/engine_error.h"
#include "engine/file/database_free_space_manager.h"
#include "engine/file/disk_page_manager.h"
#include "engine/file/file_test_support.h"
#include "engine/support/temp_dir.h"

using namespace engine;
using testing_support::TempDir;

namespace {

using file_test::engineFailure;
using file_test::readBytes;
using file_test::writeBytes;

// Returns the path of a file holding 64 'x' bytes, so openFile finds an existing file and later
// reads have known content and size.
std::string freshFile(const TempDir& dir, const std::string& name)
{
    const std::string path = dir.file(name);
    writeBytes(path, std::vector<char>(64, 'x'));
    return path;
}

} // namespace

TEST(DatabaseFile, OperationsCheckTheOpenState)
{
    TempDir dir;
    DatabaseFile closed;
    std::array<std::byte, 4> buf{};
    struct Case {
        const char* operation;
        std::function<void()> call;
    };
    // Every operation on a never-opened object, closeFile included, fails with 30376 and names
    // itself in the message, so both code and text are checked per case.
    for (const Case& c : {
             Case{"GetSize", [&] { closed.getSize(); }},
             Case{"SetSize", [&] { closed.setSize(10); }},
             Case{"GetPosition", [&] { closed.getPosition(); }},
             Case{"SetPosition", [&] { closed.setPosition(0); }},
             Case{"ReadBuffer", [&] { closed.readBuffer(buf, 0); }},
             Case{"WriteBuffer", [&] { closed.writeBuffer(buf, 0, 1); }},
             Case{"FlushFileBuffers", [&] { closed.flushFileBuffers(); }},
             Case{"LockByte", [&] { closed.lockByte(0); }},
             Case{"UnlockByte", [&] { closed.unlockByte(0); }},
             Case{"IsByteLocked", [&] { closed.isByteLocked(0); }},
             Case{"IsRegionLocked", [&] { closed.isRegionLocked(0, 2); }},
             Case{"CloseFile", [&] { closed.closeFile(); }},
         }) {
        const auto [code, text] = engineFailure(c.call);
        EXPECT_EQ(code, 30376) << c.operation;
        EXPECT_EQ(text, std::string("Cannot perform this operation (") + c.operation +
                            ") on a closed file - Native error: 30376");
    }

    // Once a file is created, a second createFile or openFile on the same object fails with 30377
    // instead of switching files.
    DatabaseFile open;
    open.createFile(dir.file("a.abs"));
    EXPECT_EQ(engineFailure([&] { open.createFile(dir.file("b.abs")); }).second,
              "Cannot perform this operation (CreateFile) on a opened file - Native error: 30377");
    EXPECT_EQ(engineFailure([&] {
                  open.openFile(dir.file("a.abs"), AccessMode::Read, ShareMode::ReadWrite);
              }).first,
              30377);
}

TEST(DatabaseFile, CreateAndOpenRejectBadRequests)
{
    TempDir dir;
    const std::string existing = freshFile(dir, "a.abs");
    DatabaseFile f;
    EXPECT_EQ(engineFailure([&] { f.createFile(""); }).second,
              "Cannot create file with blank FileName - Native error: 30374");
    // Casting 7 and 3 into the enums gives values openFile does not accept, and each number
    // appears quoted in the message.
    EXPECT_EQ(engineFailure([&] { f.openFile(existing, AccessMode(7), ShareMode::None); }).second,
              "Unknown Access mode: '7' - Native error: 30366");
    EXPECT_EQ(engineFailure([&] { f.openFile(existing, AccessMode::Read, ShareMode(3)); }).second,
              "Unknown Share mode: '3' - Native error: 30367");
    const auto [code, text] = engineFailure(
        [&] { f.openFile(dir.file("missing.abs"), AccessMode::Read, ShareMode::ReadWrite); });
    EXPECT_EQ(code, 30364);
    // The open failure embeds the path and the OS error code 2 (no such file), and the object
    // stays closed afterwards.
    EXPECT_NE(text.find("Cannot open file:'" + dir.file("missing.abs") + "' Error code: 2."),
              std::string::npos)
        << text;
    EXPECT_FALSE(f.isOpen());
}

TEST(DatabaseFile, CreateReplacesAnExistingReadOnlyFile)
{
    TempDir dir;
    const std::string path = freshFile(dir, "a.abs");
    ::chmod(path.c_str(), 0444);
    // After chmod 0444 the file counts as read-only, yet createFile still truncates it to size 0
    // and clears that attribute.
    ASSERT_TRUE(DatabaseFile::hasReadOnlyAttribute(path));
    DatabaseFile f;
    f.createFile(path);
    EXPECT_EQ(f.getSize(), 0);
    EXPECT_FALSE(DatabaseFile::hasReadOnlyAttribute(path));
}

TEST(DatabaseFile, PositionedReadWriteAndSize)
{
    TempDir dir;
    DatabaseFile f;
    f.createFile(dir.file("a.abs"));
    const std::array<std::byte, 3> written{std::byte{1}, std::byte{2}, std::byte{3}};
    // Writing 3 bytes at offset 100 into an empty file extends it to 100 + 3 = 103.
    f.writeBuffer(written, 100, 1);
    EXPECT_EQ(f.getSize(), 103);

    std::array<std::byte, 3> read{};
    EXPECT_TRUE(f.readBuffer(read, 100));
    EXPECT_EQ(read, written);
    EXPECT_FALSE(f.readBuffer(read, 101)) << "a read past the end fails";
    // readBufferChecked turns the same short read into an error with the caller's code 4242. Its
    // message gives the request, the position and the size: 101 + 3 = 104 exceeds 103, and the
    // position is still 0 after the positioned calls.
    const auto [code, text] = engineFailure([&] { f.readBufferChecked(read, 101, 4242); });
    EXPECT_EQ(code, 4242);
    EXPECT_NE(text.find("Position = 101, Count = 3, FilePosition = 0, FileSize = 103"),
              std::string::npos)
        << text;

    // setSize truncates to 10, and setPosition/getPosition work apart from positioned reads and
    // writes.
    f.setSize(10);
    EXPECT_EQ(f.getSize(), 10);
    f.setPosition(7);
    EXPECT_EQ(f.getPosition(), 7);
    f.flushFileBuffers();
}

TEST(DatabaseFile, MappedReadsFollowWritesGrowthAndShrinking)
{
    TempDir dir;
    DatabaseFile f;
    f.createFile(dir.file("a.abs"));
    const auto bytes = [](int a, int b) { return std::array<std::byte, 2>{std::byte(a), std::byte(b)}; };
    const auto same = [](std::span<const std::byte> view, std::array<std::byte, 2> expected) {
        return std::equal(view.begin(), view.end(), expected.begin(), expected.end());
    };
    f.writeBuffer(bytes(1, 2), 0, 1);
    // Views exist only after setMappedReads(true); before that mappedView is empty even for bytes
    // already in the file.
    EXPECT_FALSE(f.mappedView(0, 2)) << "not mapped yet";
    f.setMappedReads(true);
    const auto first = f.mappedView(0, 2);
    ASSERT_TRUE(first);
    EXPECT_TRUE(same(*first, bytes(1, 2)));

    f.writeBuffer(bytes(3, 4), 0, 1);
    EXPECT_TRUE(same(*first, bytes(3, 4))) << "a write shows in a view";
    std::array<std::byte, 2> read{};
    ASSERT_TRUE(f.readBuffer(read, 0));
    EXPECT_EQ(read, bytes(3, 4));

    // Past the first mapping (at least 64 MB): the file is mapped anew, the old view holds.
    const std::int64_t far = std::int64_t{200} << 20;
    // Writing 2 bytes at 200 MiB grows the file to far + 2, so a 2-byte request at far + 1 would
    // need one byte past the end.
    f.writeBuffer(bytes(5, 6), far, 1);
    ASSERT_TRUE(f.readBuffer(read, far));
    EXPECT_EQ(read, bytes(5, 6));
    EXPECT_FALSE(f.readBuffer(read, far + 1)) << "a read past the end fails";
    // mappedView applies the same end check as readBuffer.
    EXPECT_FALSE(f.mappedView(far + 1, 2));
    f.writeBuffer(bytes(7, 8), 0, 1);
    // The view taken before the file was mapped anew still shows later writes at offset 0.
    EXPECT_TRUE(same(*first, bytes(7, 8)));

    // After shrinking to 3 bytes, a 2-byte request at offset 2 reaches past the end, while offset
    // 0 keeps the last write. Growing to 9002 then reads zeros at 9000..9001.
    f.setSize(3);
    EXPECT_FALSE(f.readBuffer(read, 2)) << "the cut-off bytes are no longer read";
    EXPECT_FALSE(f.mappedView(2, 2));
    ASSERT_TRUE(f.readBuffer(read, 0));
    EXPECT_EQ(read, bytes(7, 8));
    f.setSize(9002);
    ASSERT_TRUE(f.readBuffer(read, 9000));
    EXPECT_EQ(read, bytes(0, 0)) << "grown again, with zeros";
}

TEST(DatabaseFile, ByteLocksConflictBetweenOpensAndAreNotReentrant)
{
    TempDir dir;
    const std::string path = freshFile(dir, "a.abs");
    DatabaseFile a;
    DatabaseFile b;
    a.openFile(path, AccessMode::ReadWrite, ShareMode::ReadWrite);
    b.openFile(path, AccessMode::ReadWrite, ShareMode::ReadWrite);

    // a and b are two opens of one path; a lock taken through a blocks b, and b's isByteLocked
    // reports it.
    ASSERT_TRUE(a.lockByte(10));
    EXPECT_FALSE(b.lockByte(10)) << "another open of the same file";
    EXPECT_TRUE(b.isByteLocked(10));
    // Locks are not re-entrant. isByteLocked works by trying the lock, so it reports true even for
    // the caller's own lock.
    EXPECT_FALSE(a.lockByte(10)) << "the same handle again";
    EXPECT_TRUE(a.isByteLocked(10)) << "own lock: the trial fails";
    // lockByte(8, 3) spans 8..10 and overlaps byte 10; isRegionLocked(5, 10) spans 5..14 and
    // covers it, while 11..15 is free, so b can take byte 11.
    EXPECT_FALSE(a.lockByte(8, 3)) << "a region overlapping an own lock";
    EXPECT_TRUE(a.isRegionLocked(5, 10));
    EXPECT_FALSE(a.isRegionLocked(11, 5));
    EXPECT_TRUE(b.lockByte(11)) << "the neighbour byte is free";
    EXPECT_TRUE(a.lockByte(1000000)) << "locks may lie beyond the end of the file";

    EXPECT_FALSE(a.unlockByte(10, 2)) << "only the exact range locked can be unlocked";
    EXPECT_TRUE(a.unlockByte(10));
    EXPECT_FALSE(a.unlockByte(10)) << "not locked any more";
    EXPECT_TRUE(b.lockByte(10));

    b.closeFile();
    EXPECT_TRUE(a.lockByte(11)) << "b's locks vanished with its handle";
    EXPECT_FALSE(a.networkFailure());
}

TEST(DatabaseFile, ReadOnlyOpensStillExcludeWriters)
{
    TempDir dir;
    const std::string path = freshFile(dir, "a.abs");
    DatabaseFile reader;
    DatabaseFile writer;
    reader.openFile(path, AccessMode::Read, ShareMode::ReadWrite);
    writer.openFile(path, AccessMode::ReadWrite, ShareMode::ReadWrite);
    // Lock conflicts do not depend on access mode: a read-only object's lock blocks a writer, and
    // a writer's lock blocks the reader.
    ASSERT_TRUE(reader.lockByte(4));
    EXPECT_FALSE(writer.lockByte(4));
    ASSERT_TRUE(writer.lockByte(5));
    EXPECT_FALSE(reader.lockByte(5));
    EXPECT_FALSE(reader.lockByte(4)) << "not re-entrant on a read-only handle either";
}

TEST(DatabaseFile, ShareModesDecideWhoElseMayOpen)
{
    TempDir dir;
    const std::string path = freshFile(dir, "a.abs");
    struct Case {
        ShareMode first;
        AccessMode secondAccess;
        ShareMode secondShare;
        bool secondOpens;
    };
    // Each row opens first for ReadWrite with the given share mode, then tries a second open. The
    // second open succeeds only when the first's share mode allows its access and its own share
    // mode allows the first's ReadWrite access. For example, Read sharing admits a Read open but
    // not a ReadWrite one.
    for (const Case c : {
             Case{ShareMode::None, AccessMode::Read, ShareMode::ReadWrite, false},
             Case{ShareMode::None, AccessMode::ReadWrite, ShareMode::ReadWrite, false},
             Case{ShareMode::Read, AccessMode::Read, ShareMode::ReadWrite, true},
             Case{ShareMode::Read, AccessMode::ReadWrite, ShareMode::ReadWrite, false},
             Case{ShareMode::ReadWrite, AccessMode::ReadWrite, ShareMode::ReadWrite, true},
             Case{ShareMode::ReadWrite, AccessMode::ReadWrite, ShareMode::None, false},
             Case{ShareMode::ReadWrite, AccessMode::Read, ShareMode::Read, false},
         }) {
        // first and second are destroyed at the end of each iteration, so no row sees the handles
        // of an earlier one.
        DatabaseFile first;
        first.openFile(path, AccessMode::ReadWrite, c.first);
        DatabaseFile second;
        const int code = engineFailure([&] { second.openFile(path, c.secondAccess, c.secondShare); }).first;
        EXPECT_EQ(code, c.secondOpens ? 0 : 30364)
            << int(c.first) << " then " << int(c.secondAccess) << "/" << int(c.secondShare);
    }
    DatabaseFile again;
    again.openFile(path, AccessMode::ReadWrite, ShareMode::None);
    EXPECT_TRUE(again.isOpen()) << "share locks vanish with the handles";
}

TEST(DatabaseFile, WritabilityProbe)
{
    TempDir dir;
    const std::string path = freshFile(dir, "a.abs");
    // While another object has the file open, the probe fails only when its second argument is
    // true.
    EXPECT_TRUE(DatabaseFile::canOpenForWriting(path, true));
    {
        DatabaseFile other;
        other.openFile(path, AccessMode::ReadWrite, ShareMode::ReadWrite);
        EXPECT_FALSE(DatabaseFile::canOpenForWriting(path, true)) << "deny-read meets a reader";
        EXPECT_TRUE(DatabaseFile::canOpenForWriting(path, false));
    }
    ::chmod(path.c_str(), 0444);
    EXPECT_TRUE(DatabaseFile::hasReadOnlyAttribute(path));
    // After chmod the file is read-only; a missing path cannot be opened for writing either.
    EXPECT_FALSE(DatabaseFile::canOpenForWriting(dir.file("missing"), false));
}

TEST(DatabaseFile, ReconnectReopensALostHandle)
{
    TempDir dir;
    const std::string path = freshFile(dir, "a.abs");
    DatabaseFile f;
    f.openFile(path, AccessMode::ReadWrite, ShareMode::ReadWrite);
    ::close(f.nativeHandle());   // the handle dies under the file object

    // With the descriptor closed behind the object's back, the next read, size query and lock
    // still work on the same 64 'x' bytes.
    std::array<std::byte, 4> buf{};
    EXPECT_TRUE(f.readBuffer(buf, 0));
    EXPECT_EQ(buf[0], std::byte{'x'});
    EXPECT_EQ(f.getSize(), 64);
    EXPECT_TRUE(f.lockByte(3));
}

TEST(DatabaseFile, NetworkFailureLatchReportsLocksAsTakenUntilReconnected)
{
    TempDir dir;
    const std::string path = freshFile(dir, "a.abs");
    DatabaseFile f;
    f.openFile(path, AccessMode::ReadWrite, ShareMode::ReadWrite);
    // A short retry policy keeps the failing reconnect attempts quick while the file is renamed
    // away.
    f.setReconnectPolicy(RetryPolicy{2, std::chrono::milliseconds(1)});
    ::close(f.nativeHandle());
    std::rename(path.c_str(), (path + ".away").c_str());   // the file cannot be reached

    EXPECT_TRUE(f.lockByte(3)) << "a lost connection is reported as success";
    EXPECT_TRUE(f.networkFailure());
    // Unlocking also reports success while the latch is set.
    EXPECT_TRUE(f.unlockByte(3));
    std::array<std::byte, 4> buf{};
    EXPECT_FALSE(f.readBuffer(buf, 0)) << "reads are not covered by the latch";

    // Once the file is back, f's next lock call meets other's real lock on byte 7, fails and
    // clears the latch.
    std::rename((path + ".away").c_str(), path.c_str());
    DatabaseFile other;
    other.openFile(path, AccessMode::ReadWrite, ShareMode::ReadWrite);
    ASSERT_TRUE(other.lockByte(7));
    EXPECT_FALSE(f.lockByte(7)) << "reconnected: a real conflict counts again";
    EXPECT_FALSE(f.networkFailure());
}

TEST(DatabaseFile, FindHeaderSeesHeadersAtEveryWindowEdge)
{
    TempDir dir;
    const std::string plain = dir.file("plain.abs");
    {
        // Builds a real database file with one allocated page; the page manager goes out of scope
        // before the bytes are read back.
        DiskPageManager pages;
        pages.createDatabaseFile(plain, Password{}, 8, 4096);
        pages.freeSpace().allocatePage();
    }
    const std::vector<char> database = readBytes(plain);
    // Windows of 10000 bytes share their last 18 bytes: 0..9999, 9982..19981, 19964..
    for (const std::size_t prefix : {0u, 1u, 9981u, 9982u, 9983u, 9984u, 9999u, 10000u, 19963u,
                                     19964u, 19965u, 19981u, 25000u}) {
        std::vector<char> bytes(prefix, 'x');
        bytes.insert(bytes.end(), database.begin(), database.end());
        const std::string path = dir.file("prefixed.abs");
        writeBytes(path, bytes);
        DatabaseFile f;
        f.openFile(path, AccessMode::Read, ShareMode::ReadWrite);
        EXPECT_EQ(f.findHeader(), static_cast<std::int64_t>(prefix)) << prefix;
    }

    // The 16-byte string placed at offset 500 is not accepted as a header, and findHeader returns
    // 0 when it finds none.
    std::vector<char> noHeader(30000, 'x');
    std::copy_n("DEV0UREVUREZIZUR", 16, noHeader.begin() + 500);   // size field is not 76
    writeBytes(dir.file("foreign"), noHeader);
    DatabaseFile f;
    f.openFile(dir.file("foreign"), AccessMode::Read, ShareMode::ReadWrite);
    EXPECT_EQ(f.findHeader(), 0);
}
