/*
 * Tests compressBuffer and decompressBuffer by algorithm number. Algorithms 1, 2 and 3 must
 * round-trip repetitive text of several sizes. Unknown algorithms, empty input and out-of-range
 * PPMd modes must give an empty result. Truncated, bit-flipped or empty packed data must fail to
 * decode rather than yield bytes. sampleText builds the same input on every call, so each case can
 * compare the decoded bytes with the original.
 */
#include "engine/file/compression.h"

#include <gtest/gtest.h>

#include <random>

using namespace engine;

namespace {

// Fills n bytes by cycling through the phrase's encoded bytes from its start, so n = 1 gives only
// the first byte. A multi-byte character may be cut at the end, which does not matter because
// results are compared bytewise.
Bytes sampleText(std::size_t n)
{
    static constexpr std::string_view words = "house [haus] къща, дом; my house is small. ";
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::byte>(words[i % words.size()]);
    return b;
}

} // namespace

TEST(CompressBuffer, EveryAlgorithmRoundTrips)
{
    for (std::uint8_t alg : {1, 2, 3}) {
        // 1, 1000 and 300000 bytes cover a one-byte input as well as long, highly repetitive ones.
        for (std::size_t n : {1u, 1000u, 300000u}) {
            const Bytes in = sampleText(n);
            // Each algorithm gets a mode it accepts: 6 for algorithm 1, 9 for 2 and 5 for 3, the
            // last inside the 1..9 range checked in the next test.
            const std::uint8_t mode = alg == 1 ? 6 : alg == 2 ? 9 : 5;
            const auto packed = compressBuffer(alg, mode, in);
            ASSERT_TRUE(packed) << int(alg) << " / " << n;
            const auto back = decompressBuffer(alg, *packed, 10);   // a small hint must still work
            ASSERT_TRUE(back) << int(alg) << " / " << n;
            EXPECT_EQ(*back, in) << int(alg) << " / " << n;
        }
    }
}

TEST(CompressBuffer, RefusesWhatItCannotCompress)
{
    const Bytes in = sampleText(100);
    // Algorithms 0 and 9 lie outside 1..3 and are refused whatever the mode; the three empty
    // inputs show that no algorithm packs zero bytes.
    EXPECT_FALSE(compressBuffer(0, 0, in));
    EXPECT_FALSE(compressBuffer(9, 1, in));
    EXPECT_FALSE(compressBuffer(1, 6, {}));
    EXPECT_FALSE(compressBuffer(2, 9, {}));
    EXPECT_FALSE(compressBuffer(3, 5, {}));
    EXPECT_FALSE(compressBuffer(3, 0, in));    // PPMd modes are 1..9
    EXPECT_FALSE(compressBuffer(3, 10, in));
}

TEST(CompressBuffer, PpmdWritesItsHeaderAndRefusesOtherVariants)
{
    const Bytes in = sampleText(2000);
    const auto packed = compressBuffer(3, 5, in);
    ASSERT_TRUE(packed);
    // The first four packed bytes are a fixed header that the decoder checks.
    EXPECT_EQ(std::vector<std::byte>(packed->begin(), packed->begin() + 4),
              (std::vector<std::byte>{std::byte{0x56}, std::byte{0x61}, std::byte{0}, std::byte{0}}));
    Bytes variantH = *packed;
    // Changing only the second header byte is enough for the stream to be rejected, and so is
    // cutting the stream in half.
    variantH[1] = std::byte{0x71};
    EXPECT_FALSE(decompressBuffer(3, variantH, in.size()));
    Bytes truncated(packed->begin(), packed->begin() + packed->size() / 2);
    EXPECT_FALSE(decompressBuffer(3, truncated, in.size()));
    // The end marker of an empty input decodes to nothing, which is not a buffer.
    const Bytes emptyStream{std::byte{0x56}, std::byte{0x61}, std::byte{0}, std::byte{0},
                            std::byte{0xFF}, std::byte{0x86}, std::byte{0x07}, std::byte{0x8D},
                            std::byte{0x00}};
    EXPECT_FALSE(decompressBuffer(3, emptyStream, 10));
}

TEST(DecompressBuffer, DamagedInputFailsInsteadOfReturningBytes)
{
    // A fixed seed keeps the flipped positions the same on every run, so a failure can be
    // reproduced.
    std::mt19937 rng(7);
    for (std::uint8_t alg : {1, 2}) {
        const auto packed = compressBuffer(alg, 5, sampleText(5000));
        ASSERT_TRUE(packed);
        Bytes truncated(packed->begin(), packed->begin() + packed->size() / 2);
        EXPECT_FALSE(decompressBuffer(alg, truncated, 5000)) << int(alg);
        Bytes flipped = *packed;
        for (int i = 0; i < 8; ++i)
            flipped[rng() % flipped.size()] ^= std::byte{0x5A};
        EXPECT_FALSE(decompressBuffer(alg, flipped, 5000)) << int(alg);
        // An empty packed input fails as well, even with a nonzero size hint.
        EXPECT_FALSE(decompressBuffer(alg, {}, 10)) << int(alg);
    }
}
