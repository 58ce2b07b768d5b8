#include "engine/core/crc32.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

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
    EXPECT_EQ(crcOf("6789", crcOf("12345")), crcOf("123456789"));
}
