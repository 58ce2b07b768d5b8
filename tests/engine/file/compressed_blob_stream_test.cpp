/*
 * Exercises CompressedBLOBStream over a MemoryStream. Content written after kStart bytes of the
 * owner is cut into blocks of descriptor.blockSize. Each block is a 20-byte header followed by its
 * compressed data; the header holds the data length at offset 0, the uncompressed length at 4, a
 * CRC at 8 and the offset to the next header. Writing updates the descriptor, and the tests reopen
 * from that descriptor to check reads, appends, resizes and damage against the plain bytes.
 * Algorithm 0 stores the content raw, with no blocks.
 */
#include "engine/file/compressed_blob_stream.h"

#include "engine/core/byte_order.h"
#include "engine/core/engine_error.h"
#include "engine/file/memory_stream.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string_view>

using namespace engine;

namespace {

constexpr std::int64_t kStart = 7;   // the stream's bytes follow some bytes of the owner

// Text-like content: words picked at random, so blocks compress differently.
Bytes text(std::size_t n, unsigned seed = 1)
{
    // Mixed Latin and UTF-8 Cyrillic words. A fixed seed gives the same bytes on every call, so
    // tests can rebuild expected content.
    static constexpr std::string_view words[] = {"house ", "[haus] ", "къща, ", "дом; ",
                                                 "maison ", "the ", "small ", "garden. "};
    std::mt19937 rng(seed);
    Bytes b;
    // Room for one more word past n, so the final push_backs need not reallocate.
    b.reserve(n + 16);
    while (b.size() < n) {
        const auto w = words[rng() % std::size(words)];
        for (char c : w)
            b.push_back(static_cast<std::byte>(c));
    }
    // The last word may overrun n, so the result is cut back to exactly n bytes.
    b.resize(n);
    return b;
}

Bytes readAt(Stream& s, std::int64_t position, std::size_t count)
{
    Bytes b(count);
    s.seek(position);
    // read returns how many bytes it got, which is fewer near the end. Shrinking to that count
    // lets short reads be compared with exact slices.
    b.resize(s.read(b));
    return b;
}

Bytes slice(const Bytes& b, std::size_t from, std::size_t count)
{
    return {b.begin() + static_cast<std::ptrdiff_t>(from),
            b.begin() + static_cast<std::ptrdiff_t>(from + count)};
}

// Descriptor for a new stream at kStart with the given algorithm, mode and block size; every other
// field keeps its default.
CompressedStreamDescriptor newDescriptor(std::uint8_t alg, std::uint8_t mode, std::int32_t blockSize)
{
    CompressedStreamDescriptor d;
    d.blockSize = blockSize;
    d.startPosition = kStart;
    d.compAlg = alg;
    d.compMode = mode;
    return d;
}

// An underlying memory stream holding `content` written through a new compressed stream.
struct Stored {
    MemoryStream underlying;
    CompressedStreamDescriptor descriptor;

    // Defaults are algorithm 1, mode 5 and 102400-byte blocks. The underlying stream first gets
    // kStart bytes so the content starts after them. The descriptor is read only after writing,
    // because writing fills in the block count and sizes.
    Stored(const Bytes& content, std::uint8_t alg = 1, std::int32_t blockSize = 102400)
    {
        underlying.setSize(kStart);
        CompressedBLOBStream s(underlying, false, true, newDescriptor(alg, 5, blockSize));
        s.writeBuffer(content);
        descriptor = s.descriptor();
    }

    // Opens the stored content as an existing stream (third argument false). The truncation test
    // shows that a tolerant stream keeps the whole blocks before a cut header instead of failing.
    CompressedBLOBStream reopen(bool tolerant = false)
    {
        return CompressedBLOBStream(underlying, tolerant, false, descriptor);
    }
};

// The native code of the EngineError that `f` throws, 0 when it throws none.
int failureCode(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EngineError& e) {
        return e.nativeCode();
    }
    return 0;
}

} // namespace

TEST(CompressedBLOBStream, NewStreamTakesTheModesDefaultBlockSize)
{
    struct Case {
        std::uint8_t mode;
        std::int32_t blockSize, expected;
    };
    // Block size 0 takes a default from the mode: 0 gives 102400; 1 and 3 give 524288; 4, 5 and 6
    // give 1048576; 7 and 9 give 1572864. An explicit 4096 is kept as given.
    for (const Case c : {Case{0, 0, 102400}, Case{1, 0, 524288}, Case{3, 0, 524288},
                         Case{4, 0, 1048576}, Case{5, 0, 1048576}, Case{6, 0, 1048576},
                         Case{7, 0, 1572864}, Case{9, 0, 1572864}, Case{5, 4096, 4096}}) {
        MemoryStream m;
        CompressedBLOBStream s(m, false, true, newDescriptor(1, c.mode, c.blockSize));
        EXPECT_EQ(s.descriptor().blockSize, c.expected) << int(c.mode);
        EXPECT_EQ(s.descriptor().blockCount, 0) << int(c.mode);
    }
}

TEST(CompressedBLOBStream, ContentIsCutIntoChainedBlocks)
{
    for (std::uint8_t alg : {1, 2}) {
        // 250000 bytes at 102400 per block split as 102400 + 102400 + 45200, three blocks.
        const Bytes content = text(250000);
        Stored st(content, alg);
        EXPECT_EQ(st.descriptor.blockCount, 3);
        EXPECT_EQ(st.descriptor.uncompressedSize, 250000);

        auto s = st.reopen();
        const auto& headers = s.blockHeaders();
        ASSERT_EQ(headers.size(), 3u);
        // Blocks are chained from kStart. Each nextHeaderOffset is the 20 header bytes plus the
        // block's compressed data, and adding it to a header's position gives the next header.
        std::int64_t at = kStart;
        std::int64_t packed = 0;
        const std::int32_t lengths[] = {102400, 102400, 45200};
        for (std::size_t k = 0; k < 3; ++k) {
            const auto& h = headers[k].header;
            EXPECT_EQ(headers[k].position, at) << int(alg) << " block " << k;
            EXPECT_EQ(h.uncompSize, lengths[k]) << int(alg) << " block " << k;
            EXPECT_EQ(h.nextHeaderOffset, 20 + h.compSize) << int(alg) << " block " << k;
            const auto raw = st.underlying.bytes().subspan(static_cast<std::size_t>(at));
            // The header the stream keeps must equal the 20 bytes stored at that position, decoded
            // again.
            EXPECT_EQ(CompressedBlockHeader::read(raw.first<20>()), h) << int(alg) << " block " << k;
            at += h.nextHeaderOffset;
            packed += h.compSize;
        }
        // Nothing is stored after the last block.
        EXPECT_EQ(st.underlying.size(), at);
        EXPECT_EQ(s.compressedSize(), packed);
        // compressionRate is the share saved, in percent: 100000 packed bytes out of 250000 would
        // give 60.
        EXPECT_NEAR(s.compressionRate(), (1.0 - packed / 250000.0) * 100, 1e-3);
        EXPECT_GT(s.compressionRate(), 50.0f);
        EXPECT_EQ(readAt(s, 0, 300000), content) << int(alg);
    }
}

TEST(CompressedBLOBStream, ReadsAnyRangeOfTheContent)
{
    const Bytes content = text(250000, 3);
    Stored st(content, 1);
    auto s = st.reopen();
    struct Case {
        std::int64_t position;
        std::size_t count, expected;
    };
    // Reads across one block boundary or two come back whole. A read near the end gets only what
    // is left (249990 + 100 gives 10), and a read at or past the end gets nothing. The position
    // moves by the bytes actually read.
    for (const Case c : {Case{0, 1, 1}, Case{102399, 2, 2}, Case{102395, 10, 10},
                         Case{5000, 204800, 204800}, Case{249990, 100, 10}, Case{250000, 5, 0},
                         Case{400000, 5, 0}, Case{17, 0, 0}}) {
        const Bytes got = readAt(s, c.position, c.count);
        ASSERT_EQ(got.size(), c.expected) << c.position;
        if (c.expected > 0) {
            EXPECT_EQ(got, slice(content, static_cast<std::size_t>(c.position), c.expected)) << c.position;
        }
        EXPECT_EQ(s.position(), std::max<std::int64_t>(c.position, 0) + static_cast<std::int64_t>(c.expected));
    }
    // A negative seek ends at 0 and returns that position.
    EXPECT_EQ(s.seek(-5), 0);
}

TEST(CompressedBLOBStream, ReadingTouchesOnlyTheBlocksItNeeds)
{
    // Damage block 2: reading across blocks 0 and 1 must still work, reading block 2 must not.
    const Bytes content = text(250000, 4);
    Stored st(content, 1);
    const auto block2 = static_cast<std::size_t>(st.reopen().blockHeaders()[2].position);
    // Flips bits 40 bytes into block 2's compressed data, past its 20-byte header.
    st.underlying.bytes()[block2 + 20 + 40] ^= std::byte{0x55};

    auto s = st.reopen();
    // This range spans blocks 0 and 1 only.
    EXPECT_EQ(readAt(s, 102395, 10), slice(content, 102395, 10));
    // 204800 is the first byte of block 2, so this read must decode the damaged block.
    EXPECT_NE(failureCode([&] { readAt(s, 204800, 1); }), 0);
}

TEST(CompressedBLOBStream, AppendingRewritesThePartialLastBlockInPlace)
{
    const Bytes content = text(250000, 5);
    Stored st(content, 2);
    auto s = st.reopen();
    // Copied, so the comparisons below see the headers as they were before the append.
    const auto before = s.blockHeaders();

    const Bytes more = text(10, 6);
    // Ten more bytes leave block 2 under 102400, so it is recompressed where it stands and no
    // fourth block appears: 45200 + 10 = 45210.
    s.seek(s.size());
    EXPECT_EQ(s.write(more), 10u);
    ASSERT_EQ(s.blockHeaders().size(), 3u);
    EXPECT_EQ(s.blockHeaders()[0].header, before[0].header);
    EXPECT_EQ(s.blockHeaders()[1].header, before[1].header);
    EXPECT_EQ(s.blockHeaders()[2].position, before[2].position);
    EXPECT_EQ(s.blockHeaders()[2].header.uncompSize, 45210);
    EXPECT_EQ(s.descriptor().blockCount, 3);
    EXPECT_EQ(s.descriptor().uncompressedSize, 250010);
    EXPECT_EQ(s.position(), 250010);

    Bytes expected = content;
    expected.insert(expected.end(), more.begin(), more.end());
    // Reopening has to use the descriptor updated by the append.
    st.descriptor = s.descriptor();
    auto again = st.reopen();
    EXPECT_EQ(readAt(again, 0, 300000), expected);
}

TEST(CompressedBLOBStream, SmallAppendsGrowBlocksOneByOne)
{
    const Bytes content = text(2500, 7);
    // Empty content with 1000-byte blocks. 300-byte appends fill each block over several writes,
    // and 2500 bytes end as 1000, 1000 and 500.
    Stored st({}, 1, 1000);
    auto s = st.reopen();
    for (std::size_t at = 0; at < content.size(); at += 300)
        s.writeBuffer(slice(content, at, std::min<std::size_t>(300, content.size() - at)));
    EXPECT_EQ(s.blockHeaders().size(), 3u);
    EXPECT_EQ(s.blockHeaders()[2].header.uncompSize, 500);
    st.descriptor = s.descriptor();
    auto again = st.reopen();
    EXPECT_EQ(readAt(again, 0, 3000), content);
}

TEST(CompressedBLOBStream, AFailedWriteKeepsTheBlocksWrittenWhole)
{
    // The underlying stream takes the first two blocks and part of the third.
    class FullStream : public MemoryStream {
    public:
        // Bytes the stream still accepts. Each write takes at most that many and reports the
        // shortened count.
        std::size_t room = 0;
        std::size_t write(std::span<const std::byte> buffer) override
        {
            const std::size_t n = std::min(buffer.size(), room);
            room -= n;
            return MemoryStream::write(buffer.first(n));
        }
    };
    const Bytes content = text(250000, 23);
    Stored reference(content, 1);
    const auto headers = reference.reopen().blockHeaders();

    FullStream full;
    // Enough for blocks 0 and 1, block 2's 20-byte header and 10 bytes of its data, counted from
    // kStart where writing begins.
    full.room = static_cast<std::size_t>(headers[2].position + 30 - kStart);
    full.seek(kStart);
    CompressedBLOBStream s(full, false, true, newDescriptor(1, 5, 102400));
    try {
        s.write(content);
        FAIL();
    } catch (const EngineError& e) {
        EXPECT_EQ(e.nativeCode(), 10101);
        // The message gives where block 2's data starts, the size the underlying stream reached,
        // block 2's compressed size and the 10 bytes that got through.
        EXPECT_EQ(e.what(), "Cannot write to stream. Position = " + std::to_string(headers[2].position + 20) +
                                ", Stream size = " + std::to_string(headers[2].position + 30) +
                                ", Block size = " + std::to_string(headers[2].header.compSize) +
                                ", Bytes Write = 10 - Native error: 10101");
    }
    // The block whose write failed is dropped from the size and the descriptor, while the two
    // whole blocks stay readable.
    EXPECT_EQ(s.size(), 204800);
    EXPECT_EQ(s.position(), 204800);
    EXPECT_EQ(s.descriptor().blockCount, 2);
    EXPECT_EQ(s.descriptor().uncompressedSize, 204800);
    CompressedBLOBStream again(full, false, false, s.descriptor());
    EXPECT_EQ(readAt(again, 0, 300000), slice(content, 0, 204800));
}

TEST(CompressedBLOBStream, FailedCompressionChangesNothing)
{
    MemoryStream m;
    // With algorithm 9 compression fails with 10085, and nothing reaches the stream, its size or
    // the descriptor.
    CompressedBLOBStream s(m, false, true, newDescriptor(9, 4, 1000));
    try {
        s.write(text(10));
        FAIL();
    } catch (const EngineError& e) {
        EXPECT_STREQ(e.what(), "Compress buffer failed. CompAlg = 9, CompMode = 4, InSize = 10, "
                               "OutSize = 0 - Native error: 10085");
    }
    EXPECT_EQ(s.size(), 0);
    EXPECT_EQ(s.descriptor().blockCount, 0);
    EXPECT_EQ(m.size(), 0);
}

TEST(CompressedBLOBStream, WritingBeforeTheEndWritesNothing)
{
    Stored st(text(250000, 8), 1);
    auto s = st.reopen();
    const Bytes underlyingBefore(st.underlying.bytes().begin(), st.underlying.bytes().end());
    // Compressed content is not overwritten in place. Writes before the end return 0 and leave the
    // size, the position and every stored byte unchanged.
    for (std::int64_t at : {0, 1000, 249999}) {
        s.seek(at);
        EXPECT_EQ(s.write(text(10)), 0u) << at;
        EXPECT_EQ(s.size(), 250000) << at;
        EXPECT_EQ(s.position(), at) << at;
    }
    EXPECT_TRUE(std::ranges::equal(st.underlying.bytes(), underlyingBefore));
}

TEST(CompressedBLOBStream, WritingBeyondTheEndFillsTheGapWithZeros)
{
    const Bytes content = text(1000, 9);
    Stored st(content, 1, 4096);
    auto s = st.reopen();
    // Writing 5 bytes at 10000 on 1000 bytes fills the 9000-byte gap with zeros. That makes 10005
    // bytes in 4096-byte blocks: 4096, 4096 and 1813.
    s.seek(10000);
    EXPECT_EQ(s.write(text(5, 10)), 5u);
    EXPECT_EQ(s.size(), 10005);
    EXPECT_EQ(s.blockHeaders().size(), 3u);

    Bytes expected = content;
    // resize pads with zero bytes, as the stream fills the gap.
    expected.resize(10000);
    const Bytes tail = text(5, 10);
    expected.insert(expected.end(), tail.begin(), tail.end());
    st.descriptor = s.descriptor();
    auto again = st.reopen();
    EXPECT_EQ(readAt(again, 0, 20000), expected);
}

TEST(CompressedBLOBStream, SetSizeCutsInsideABlock)
{
    const Bytes content = text(250000, 11);
    Stored st(content, 1);
    auto s = st.reopen();
    const auto block0 = s.blockHeaders()[0];
    s.seek(200000);
    // Cutting to 150000 keeps block 0 unchanged and recompresses block 1 to 150000 - 102400 =
    // 47600 bytes. Position 200000 moves back to the new end, and the underlying stream now ends
    // right after block 1.
    s.setSize(150000);

    EXPECT_EQ(s.size(), 150000);
    EXPECT_EQ(s.position(), 150000);
    EXPECT_EQ(s.descriptor().blockCount, 2);
    EXPECT_EQ(s.descriptor().uncompressedSize, 150000);
    ASSERT_EQ(s.blockHeaders().size(), 2u);
    EXPECT_EQ(s.blockHeaders()[0].header, block0.header);
    const auto& block1 = s.blockHeaders()[1];
    EXPECT_EQ(block1.header.uncompSize, 47600);
    EXPECT_EQ(block1.header.nextHeaderOffset, 20 + block1.header.compSize);
    EXPECT_EQ(st.underlying.size(), block1.position + block1.header.nextHeaderOffset);
    EXPECT_EQ(s.compressedSize(), block0.header.compSize + block1.header.compSize);

    st.descriptor = s.descriptor();
    auto again = st.reopen();
    EXPECT_EQ(readAt(again, 0, 300000), slice(content, 0, 150000));
}

TEST(CompressedBLOBStream, SetSizeOnABlockBoundaryLeavesTheTailForLaterAppends)
{
    const Bytes content = text(250000, 12);
    Stored st(content, 1);
    auto s = st.reopen();
    const auto length = st.underlying.size();
    // Cutting exactly at a block's end only drops the later blocks from the descriptor. The
    // underlying bytes keep their length, and the next append writes after block 0.
    s.setSize(102400);
    EXPECT_EQ(s.descriptor().blockCount, 1);
    EXPECT_EQ(st.underlying.size(), length);

    const Bytes more = text(5000, 13);
    s.seek(s.size());
    s.writeBuffer(more);
    Bytes expected = slice(content, 0, 102400);
    expected.insert(expected.end(), more.begin(), more.end());
    st.descriptor = s.descriptor();
    auto again = st.reopen();
    EXPECT_EQ(readAt(again, 0, 300000), expected);

    // Size 0 removes every block, and empty content has a rate of 0.
    s.setSize(0);
    EXPECT_EQ(s.size(), 0);
    EXPECT_EQ(s.descriptor().blockCount, 0);
    EXPECT_EQ(s.compressionRate(), 0.0f);
}

TEST(CompressedBLOBStream, SetSizeExtendsWithZeros)
{
    const Bytes content = text(1000, 14);
    Stored st(content, 2, 4096);
    auto s = st.reopen();
    // Growing 1000 bytes to 10000 with 4096-byte blocks gives 4096, 4096 and 10000 - 8192 = 1808
    // bytes, all of the added part zero.
    s.setSize(10000);
    EXPECT_EQ(s.size(), 10000);
    ASSERT_EQ(s.blockHeaders().size(), 3u);
    EXPECT_EQ(s.blockHeaders()[2].header.uncompSize, 10000 - 2 * 4096);
    Bytes expected = content;
    expected.resize(10000);
    st.descriptor = s.descriptor();
    auto again = st.reopen();
    EXPECT_EQ(readAt(again, 0, 20000), expected);
}

TEST(CompressedBLOBStream, DamageIsReportedNeverReturned)
{
    const Bytes content = text(250000, 15);
    struct Case {
        const char* what;
        std::size_t offsetInBlock2;   // 0..19 header, 20.. data
        std::function<void(std::span<std::byte>)> damage;
        int code;
    };
    // Changes one byte so it no longer holds what was written.
    const auto flip = [](std::span<std::byte> at) { at[0] ^= std::byte{0x21}; };
    for (const Case& c : {
             // Each kind of damage to block 2 gives its own code. A damaged data byte gives 10087,
             // a CRC mismatch 10089, and an uncompressed length other than the expected 45200
             // gives 10088. A data length that runs past the stream or is negative gives 10086.
             Case{"data byte", 20 + 100, flip, 10087},
             Case{"CRC", 8, flip, 10089},
             Case{"length a little short", 4, [](auto at) { writeLe<std::int32_t>(at, 0, 45100); }, 10088},
             Case{"data length beyond the end", 0,
                  [](auto at) { writeLe<std::int32_t>(at, 0, 1 << 30); }, 10086},
             Case{"negative data length", 0, [](auto at) { writeLe<std::int32_t>(at, 0, -5); }, 10086},
         }) {
        for (std::uint8_t alg : {1, 2}) {
            Stored st(content, alg);
            const auto block2 = static_cast<std::size_t>(st.reopen().blockHeaders()[2].position);
            c.damage(st.underlying.bytes().subspan(block2 + c.offsetInBlock2));
            auto s = st.reopen();
            const std::int64_t size = s.size();
            // Pre-filled with 0x77, so any byte copied out before the failure would show.
            Bytes buffer(1000, std::byte{0x77});
            s.seek(204800);
            EXPECT_EQ(failureCode([&] { s.read(buffer); }), c.code)
                << c.what << " / " << int(alg);
            EXPECT_EQ(buffer, Bytes(1000, std::byte{0x77})) << c.what << " / " << int(alg);
            // Appending at the end needs block 2 decoded first, so it fails with the same code.
            EXPECT_EQ(failureCode([&] { s.seek(s.size()); s.write(text(10)); }), c.code)
                << "appending needs the damaged block: " << c.what << " / " << int(alg);
            // The failures change neither the size nor the earlier blocks, which still read
            // correctly.
            EXPECT_EQ(s.size(), size) << c.what;
            EXPECT_EQ(readAt(s, 0, 10), slice(content, 0, 10)) << c.what;
        }
    }
}

TEST(CompressedBLOBStream, DamageMessagesCarryTheFigures)
{
    Stored st(text(5000, 16), 1, 4096);
    const auto header1 = st.reopen().blockHeaders()[1];
    // Adds 1 to block 1's stored CRC at header offset 8.
    writeLe<std::uint32_t>(st.underlying.bytes(), static_cast<std::size_t>(header1.position) + 8,
                           header1.header.crc32 + 1);
    auto s = st.reopen();
    s.seek(4096);
    Bytes b(10);
    try {
        s.read(b);
        FAIL();
    } catch (const EngineError& e) {
        // The computed checksum is the original CRC; the header's value is one more.
        const std::string expected = "Decompress buffer failed. CheckSum = " +
                                     std::to_string(header1.header.crc32) + ", Header.Crc32 = " +
                                     std::to_string(header1.header.crc32 + 1) + " - Native error: 10089";
        EXPECT_EQ(e.what(), expected);
    }
}

TEST(CompressedBLOBStream, HeaderThatBreaksTheBlockLayoutFailsAtOpen)
{
    Stored st(text(250000, 17), 1);
    const auto block1 = static_cast<std::size_t>(st.reopen().blockHeaders()[1].position);
    // Sets block 1's uncompressed length (header offset 4) to 100000, while a middle block must
    // hold the full 102400. The open checks this and throws before any read.
    writeLe<std::int32_t>(st.underlying.bytes(), block1 + 4, 100000);
    try {
        st.reopen();
        FAIL();
    } catch (const EngineError& e) {
        EXPECT_STREQ(e.what(), "Decompress buffer failed. UncompSize = 102400, Header.UncompSize = "
                               "100000 - Native error: 10088");
    }
}

TEST(CompressedBLOBStream, TruncatedUnderlyingStream)
{
    Stored st(text(250000, 18), 1);
    const auto headers = st.reopen().blockHeaders();
    // Cuts the stream 10 bytes into block 2's 20-byte header. A strict open fails with 10082 and
    // names the size the whole header needs; a tolerant open keeps the two whole blocks.
    st.underlying.setSize(headers[2].position + 10);   // block 2's header is cut
    try {
        st.reopen();
        FAIL();
    } catch (const EngineError& e) {
        EXPECT_EQ(e.what(), "Stream size = " + std::to_string(headers[2].position + 10) +
                                " too small. Should be at least = " +
                                std::to_string(headers[2].position + 20) + " - Native error: 10082");
    }
    auto tolerant = st.reopen(true);
    EXPECT_EQ(tolerant.descriptor().blockCount, 2);
    EXPECT_EQ(tolerant.size(), 204800);

    // With the whole header but only 10 data bytes the open succeeds and reports the full size.
    // The missing data shows as 10086 when block 2 is read.
    st.underlying.setSize(headers[2].position + 30);   // header there, data cut
    auto s = st.reopen();
    EXPECT_EQ(s.size(), 250000);
    s.seek(204800);
    Bytes b(10);
    EXPECT_EQ(failureCode([&] { s.read(b); }), 10086);
}

TEST(CompressedBLOBStream, OpeningFailures)
{
    MemoryStream m;
    m.setSize(100);
    struct Case {
        const char* what;
        CompressedStreamDescriptor descriptor;
        bool isNew;
        int code;
    };
    // Descriptor for an existing stream holding one block of the given block size.
    auto existing = [](std::int32_t blockSize) {
        CompressedStreamDescriptor d = newDescriptor(1, 1, blockSize);
        d.blockCount = 1;
        return d;
    };
    // Raw descriptor (algorithm 0) with a chosen start and content length.
    auto raw = [](std::int64_t start, std::int64_t size) {
        CompressedStreamDescriptor d = newDescriptor(0, 0, 0);
        d.startPosition = start;
        d.uncompressedSize = size;
        return d;
    };
    for (const Case& c : {
             // The underlying stream holds 100 bytes, so raw content at 50 may be 50 bytes long
             // but not 51. A negative start fails, and so does a block size of 0 or below.
             Case{"negative start", raw(-1, 0), true, 10103},
             Case{"raw content longer than the stream", raw(50, 51), false, 10081},
             Case{"raw content that fits", raw(50, 50), false, 0},
             Case{"existing block size 0", existing(0), false, 10418},
             Case{"new block size negative", newDescriptor(1, 1, -1), true, 10418},
         }) {
        EXPECT_EQ(failureCode([&] { CompressedBLOBStream(m, false, c.isNew, c.descriptor); }), c.code)
            << c.what;
    }
    EXPECT_EQ(failureCode([&] { CompressedBLOBStream(m, true, false, raw(50, 51)); }), 0)
        << "tolerant stream accepts a short raw content";
}

TEST(CompressedBLOBStream, UncompressedContentIsStoredRaw)
{
    MemoryStream m;
    // Owner bytes come first, so the raw content starts at kStart.
    m.writeBuffer(text(kStart, 99));
    const Bytes content = text(5000, 19);
    CompressedBLOBStream s(m, false, true, newDescriptor(0, 0, 0));
    s.writeBuffer(content);
    EXPECT_EQ(s.size(), 5000);
    EXPECT_EQ(s.descriptor().uncompressedSize, 5000);
    EXPECT_EQ(s.descriptor().blockCount, 0);
    EXPECT_EQ(s.compressionRate(), 0.0f);
    // Raw content is stored as the bytes themselves, with no header.
    EXPECT_TRUE(std::ranges::equal(m.bytes().subspan(kStart), content));

    s.seek(100);
    s.writeBuffer(text(10, 20));   // raw content may be overwritten anywhere
    Bytes expected = content;
    const Bytes patch = text(10, 20);
    std::copy(patch.begin(), patch.end(), expected.begin() + 100);

    CompressedStreamDescriptor d = s.descriptor();
    m.seek(kStart + 5000);
    m.writeBuffer(text(50, 21));   // bytes of the owner after the value are not content
    CompressedBLOBStream again(m, false, false, d);
    EXPECT_EQ(readAt(again, 0, 10000), expected);
    // uncompressedSize, not the underlying length, bounds reads: from 4990 only 10 bytes remain,
    // although owner bytes follow.
    EXPECT_EQ(readAt(again, 4990, 100), slice(expected, 4990, 10));

    again.setSize(3000);
    // Shrinking raw content also cuts the underlying stream, to kStart + 3000.
    EXPECT_EQ(m.size(), kStart + 3000);
    EXPECT_EQ(again.descriptor().uncompressedSize, 3000);
    EXPECT_EQ(readAt(again, 0, 10000), slice(expected, 0, 3000));
}

TEST(CompressedBLOBStream, WholeContentCopiesThroughTheStream)
{
    const Bytes content = text(300000, 22);
    MemoryStream source;
    source.writeBuffer(content);
    MemoryStream underlying;
    CompressedBLOBStream s(underlying, false, true, newDescriptor(1, 1, 0));
    s.loadFromStream(source);
    EXPECT_EQ(s.size(), 300000);
    EXPECT_EQ(s.descriptor().blockCount, 1) << "one 524288-byte block at mode 1";

    MemoryStream back;
    // saveToStream writes the whole content out again, so the copy must match byte for byte.
    s.saveToStream(back);
    EXPECT_TRUE(std::ranges::equal(back.bytes(), content));
}
