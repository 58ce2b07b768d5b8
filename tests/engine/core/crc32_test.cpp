/*
 * Checks engine::calcCrc32 against fixed results, against chaining one call's result into the
 * next, and against a bit-at-a-time reference over many lengths and start values. The start value
 * goes in as it is, with no inversion before or after.
 */
#include "engine/core/crc32.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace {

// Views the characters as raw bytes. The default start of 0 is passed through unchanged.
std::uint32_t crcOf(std::string_view s, std::uint32_t start = 0)
{
    return engine::calcCrc32(std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()), start);
}

} // namespace

TEST(Crc32, CheckValueWithoutInversion)
{
    EXPECT_EQ(crcOf("123456789"), 0x2DFD2D88u);
    EXPECT_EQ(crcOf(""), 0u);
}

TEST(Crc32, ContinuesFromAPreviousValue)
{
    // Using the CRC of the first five bytes as the start for the last four must equal one pass
    // over all nine.
    EXPECT_EQ(crcOf("6789", crcOf("12345")), crcOf("123456789"));
}

TEST(Crc32, EveryLengthMatchesTheBitwiseDefinition)
{
    // Long buffers take a faster path in whole 16-byte pieces and finish the rest bytewise.
    std::vector<std::uint8_t> data(100003);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 31 + i / 97);
    // Reference: XOR each byte into the low bits, then shift eight times, folding in 0xEDB88320
    // whenever the bit shifted out is 1.
    const auto bitwise = [&](std::size_t n, std::uint32_t crc) {
        for (std::size_t i = 0; i < n; ++i) {
            crc ^= data[i];
            for (int k = 0; k < 8; ++k)
                crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        }
        return crc;
    };
    // These lengths fall on both sides of 16, 64 and 128, so whole pieces, tails and short buffers
    // are all covered.
    for (std::size_t n : {1u, 15u, 16u, 63u, 64u, 65u, 79u, 80u, 127u, 128u, 129u, 1000u, 100003u}) {
        for (std::uint32_t start : {0u, 0xFFFFFFFFu, 0x12345678u}) {
            EXPECT_EQ(engine::calcCrc32(std::span<const std::uint8_t>(data.data(), n), start),
                      bitwise(n, start))
                << n << " / " << start;
        }
    }
}
