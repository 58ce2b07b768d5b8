/*
 * Tests for MemoryStream and the Stream helpers built on it. readBuffer and writeBuffer must move
 * every byte, and on a shortfall they throw EngineError with the position, size, block size and
 * byte count. saveToStream and loadFromStream copy whole contents in blocks of setBlockSize and
 * report progress through the handler. The stream's lock may be taken again by the thread that
 * holds it. FullStream caps the total bytes written, which drives the short-write and copy-abort
 * paths.
 */
#include "engine/file/memory_stream.h"

#include "engine/core/engine_error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;

namespace {

std::vector<std::byte> counting(std::size_t n)
{
    std::vector<std::byte> b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::byte>(i * 7 + i / 251);
    return b;
}

std::vector<std::byte> contentOf(const MemoryStream& s)
{
    return {s.bytes().begin(), s.bytes().end()};
}

// A stream that takes at most `room` bytes in all, like a full disk.
class FullStream : public MemoryStream {
public:
    explicit FullStream(std::size_t room) : room_(room) {}
    std::size_t write(std::span<const std::byte> buffer) override
    {
        // room_ only ever shrinks, so once the cap is reached every write returns fewer bytes than
        // asked, and writeBuffer reports that as a short write.
        const std::size_t n = std::min(buffer.size(), room_);
        room_ -= n;
        return MemoryStream::write(buffer.first(n));
    }

private:
    std::size_t room_;
};

} // namespace

TEST(MemoryStream, PositionsBeyondTheEndAndGaps)
{
    MemoryStream s;
    const auto data = counting(10);
    EXPECT_EQ(s.seek(5), 5);
    EXPECT_EQ(s.write(data), 10u);
    // Writing 10 bytes at position 5 makes the size 15, with the gap at 0..4 filled with zero
    // bytes.
    EXPECT_EQ(s.size(), 15);
    const std::vector<std::byte> zeros(5);
    EXPECT_TRUE(std::equal(zeros.begin(), zeros.end(), s.bytes().begin()));

    // seek returns the resulting position, so the refused -1 leaves the stream at 15.
    EXPECT_EQ(s.seek(-1), 15) << "a negative position is refused";
    std::byte b{};
    EXPECT_EQ(s.read(std::span(&b, 1)), 0u) << "nothing after the end";

    s.setSize(3);
    EXPECT_EQ(s.position(), 3) << "position follows a cut";
    // A negative size is treated as 0.
    s.setSize(-4);
    EXPECT_EQ(s.size(), 0);
}

TEST(Stream, ExactReadAndWriteReportShortfalls)
{
    MemoryStream s;
    s.writeBuffer(counting(100));
    s.seek(90);
    std::vector<std::byte> buf(20);
    try {
        s.readBuffer(buf);
        FAIL() << "short read not reported";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.nativeCode(), kStreamShortRead);
        // The position shown is where the read began (90), and only 100 - 90 = 10 of the 20 bytes
        // were there.
        EXPECT_STREQ(e.what(), "Cannot read from stream. Position = 90, Stream size = 100, "
                               "Block size = 20, Bytes Read = 10 - Native error: 10419");
    }

    FullStream full(30);
    full.writeBuffer(counting(25));
    try {
        full.writeBuffer(counting(10));
        FAIL() << "short write not reported";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.nativeCode(), kStreamShortWrite);
        // After 25 bytes only 5 bytes of room are left, so the 10-byte write stores 5.
        EXPECT_STREQ(e.what(), "Cannot write to stream. Position = 25, Stream size = 30, "
                               "Block size = 10, Bytes Write = 5 - Native error: 10420");
    }
}

TEST(Stream, WholeContentCopiesInBothDirections)
{
    struct Case {
        std::size_t length;
        std::int32_t blockSize;
    };
    // The lengths cover an empty stream, less than one block, an exact multiple of the block size
    // (100 over 10), one byte past a multiple, and 250000 bytes over three blocks of 102400.
    for (const Case c : {Case{0, 10}, Case{1, 10}, Case{100, 10}, Case{101, 10}, Case{250000, 102400}}) {
        const auto data = counting(c.length);
        MemoryStream source;
        source.writeBuffer(data);
        source.setBlockSize(c.blockSize);

        MemoryStream target;
        target.writeBuffer(counting(3));   // saving appends at the target's position
        std::vector<int> progress;
        source.setProgressHandler([&](int p) { progress.push_back(p); });
        source.saveToStream(target);
        // In every case progress is reported only at 0 and 100, whatever the number of blocks.
        EXPECT_EQ(progress, (std::vector<int>{0, 100})) << c.length;
        EXPECT_EQ(source.position(), source.size()) << c.length;
        auto expected = counting(3);
        expected.insert(expected.end(), data.begin(), data.end());
        EXPECT_EQ(contentOf(target), expected) << c.length;

        MemoryStream loaded;
        loaded.writeBuffer(counting(300000));   // loading replaces the old content
        loaded.setBlockSize(c.blockSize);
        // The source's position is at its end after saving, yet the whole content is loaded, so
        // loadFromStream reads the source from its start.
        loaded.loadFromStream(source);
        EXPECT_EQ(contentOf(loaded), data) << c.length;
        EXPECT_EQ(loaded.position(), 0) << c.length;
    }
}

TEST(Stream, CopyRefusesBlockSizeZero)
{
    MemoryStream a, b;
    a.writeBuffer(counting(10));
    // A negative block size gets the same "= 0" message as zero.
    for (std::int32_t size : {0, -1}) {
        a.setBlockSize(size);
        bool called = false;
        a.setProgressHandler([&](int) { called = true; });
        try {
            a.saveToStream(b);
            FAIL() << size;
        } catch (const EngineError& e) {
            EXPECT_STREQ(e.what(), "Stream block size = 0 is not allowed - Native error: 10418");
        }
        EXPECT_THROW(a.loadFromStream(b), EngineError) << size;
        // The refusal comes before any progress report and before anything is written to b.
        EXPECT_FALSE(called) << size;
        EXPECT_EQ(b.size(), 0) << size;
    }
}

TEST(Stream, CopyStopsAtAFullTarget)
{
    MemoryStream source;
    source.writeBuffer(counting(1000));
    source.setBlockSize(100);
    FullStream target(250);
    EXPECT_THROW(source.saveToStream(target), EngineError);
    // The copy stores the first 250 bytes (two full blocks of 100 and half of the third) and then
    // throws.
    EXPECT_EQ(target.size(), 250);
}

TEST(Stream, LockIsReentrant)
{
    MemoryStream s;
    std::lock_guard outer(s);
    std::lock_guard inner(s);
    MemoryStream other;
    // Both guards are still held here, so this call only returns if the lock can be taken again by
    // the same thread.
    s.saveToStream(other);   // takes the lock again inside
    SUCCEED();
}
