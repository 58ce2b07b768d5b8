/*
 * Checks the comparators used on index keys. compareKeyText8 and compareKeyTextWide order text by
 * a Bulgarian collation, with options to ignore case and to compare partially. compareKeyValues
 * reads each base type from its raw little-endian bytes, and keyTextLength measures text up to its
 * first zero. Every result is expected as exactly -1, 0 or 1, and the number cases are also run
 * swapped to check that the sign flips.
 */
#include "engine/storage/key_value_compare.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/byte_order.h"
#include "engine/core/text_codec.h"
#include "engine/storage/key_collation.h"
#include "engine/support/engine_error_text.h"

using namespace engine;

TEST(KeyCollation, BulgarianStringSort)
{
    // One row per comparison: the two texts, the two flags, and the sign expected.
    struct Case {
        std::string a, b;
        bool caseInsensitive;
        // With partial set only the first value's length is compared: "до" against "дом" gives 0,
        // yet "дом" against "до" gives 1, because the longer first value runs past the second.
        bool partial;
        int expected;
    };
    for (const Case& c : {
             Case{"абв", "абг", false, false, -1},
             Case{"ябълка", "apple", false, false, -1},   // Cyrillic before Latin
             Case{"дом", "дома", false, false, -1},
             Case{"дом", "Дом", false, false, -1},        // lower case first
             Case{"дом", "Дом", true, false, 0},
             Case{"ete", "été", true, false, -1},         // accents count without case
             Case{"a-b", "ab", false, false, -1},         // punctuation counts, before letters
             Case{"a b", "ab", true, false, -1},
             Case{"до", "дом", false, true, 0},           // partial: over the first two letters
             Case{"дом", "до", false, true, 1},
             Case{"", "", false, false, 0},
         }) {
        // The message names both texts and the flags in effect, so a failing row can be found.
        EXPECT_EQ(compareKeyText8(c.a, c.b, c.caseInsensitive, c.partial), c.expected)
            << c.a << " / " << c.b << (c.caseInsensitive ? " no case" : "") << (c.partial ? " partial" : "");
    }
}

TEST(KeyCollation, StoredEncodingsCompareAsText)
{
    const std::string cp1251 = encode8bit("къща");
    ASSERT_NE(cp1251, "къща");   // stored as Windows-1251
    // The stored bytes differ from the source text, yet the comparator is expected to find the two
    // equal.
    EXPECT_EQ(compareKeyText8(cp1251, "къща", false, false), 0);
    EXPECT_EQ(compareKeyText8(encode8bit("къщи"), "къща", false, false), 1);
    // The wide variant takes UTF-16 text and keeps the same order and case rule.
    EXPECT_EQ(compareKeyTextWide(u"къща", u"къщи", false, false), -1);
    EXPECT_EQ(compareKeyTextWide(u"КЪЩА", u"къща", true, false), 0);
    // Long values leave the stack buffers.
    const std::string longA(600, 'a');
    // The two values are equal for 600 characters, and the longer one then sorts after.
    EXPECT_EQ(compareKeyText8(longA, longA + "b", false, false), -1);
}

namespace {

// Writes v little-endian at offset 0 of a zeroed buffer of at least sizeof(T) bytes; a larger size
// only adds trailing zeros. For example, bytesOf<std::int16_t>(-300) gives the two bytes 0xD4
// 0xFE.
template <class T>
std::vector<std::byte> bytesOf(T v, std::size_t size = sizeof(T))
{
    std::vector<std::byte> b(std::max(size, sizeof(T)));
    writeLe<T>(b, 0, v);
    return b;
}

std::vector<std::byte> extended(long double v)
{
    // The 16-byte buffer holds any long double the copy brings, and only the first 10 bytes are
    // kept as the value.
    std::vector<std::byte> b(16);
    std::memcpy(b.data(), &v, sizeof v);   // x87 extended on this host: the first 10 bytes
    b.resize(10);
    return b;
}

// Days fill bytes 0 to 3 and milliseconds bytes 4 to 7, both little-endian. The cases below show
// the days decide first, so (10, 0) sorts after (9, 5000).
std::vector<std::byte> dateTime(std::int32_t days, std::int32_t ms)
{
    std::vector<std::byte> b(8);
    writeLe<std::int32_t>(b, 0, days);
    writeLe<std::int32_t>(b, 4, ms);
    return b;
}

} // namespace

TEST(KeyValueCompare, NumbersDatesAndLogicals)
{
    using namespace base_type;
    struct Case {
        const char* what;
        BaseType type;
        std::vector<std::byte> a, b;
        int expected;
    };
    for (const Case& c : {
             // Byte 255 and Cardinal 4000000000 sort after 1, so unsigned types are read as
             // unsigned. 1e4000L and 1e3999L lie beyond double's range, so only an extended
             // comparison tells them apart. Any nonzero Logical counts as the same true value.
             Case{"shortint", ShortInt, bytesOf<std::int8_t>(-1), bytesOf<std::int8_t>(1), -1},
             Case{"byte", Byte, bytesOf<std::uint8_t>(255), bytesOf<std::uint8_t>(1), 1},
             Case{"smallint", SmallInt, bytesOf<std::int16_t>(-300), bytesOf<std::int16_t>(-299), -1},
             Case{"word", Word, bytesOf<std::uint16_t>(65535), bytesOf<std::uint16_t>(2), 1},
             Case{"integer", Integer, bytesOf<std::int32_t>(-5), bytesOf<std::int32_t>(-5), 0},
             Case{"cardinal", Cardinal, bytesOf<std::uint32_t>(4000000000U), bytesOf<std::uint32_t>(1), 1},
             Case{"largeint", LargeInt, bytesOf<std::int64_t>(-(1LL << 40)), bytesOf<std::int64_t>(1), -1},
             Case{"single", Single, bytesOf<float>(-0.5F), bytesOf<float>(0.25F), -1},
             Case{"float", Float, bytesOf<double>(2.5), bytesOf<double>(2.25), 1},
             Case{"currency", Currency, bytesOf<double>(1.0), bytesOf<double>(1.0), 0},
             Case{"extended", Extended, extended(-3.5L), extended(1e-300L), -1},
             Case{"extended big", Extended, extended(1e4000L), extended(1e3999L), 1},
             Case{"date", Date, bytesOf<std::int32_t>(693594), bytesOf<std::int32_t>(693595), -1},
             Case{"time", Time, bytesOf<std::int32_t>(1000), bytesOf<std::int32_t>(999), 1},
             Case{"datetime by date", DateTime, dateTime(10, 0), dateTime(9, 5000), 1},
             Case{"datetime by time", DateTime, dateTime(10, 20), dateTime(10, 30), -1},
             Case{"logical", Logical, bytesOf<std::uint16_t>(0), bytesOf<std::uint16_t>(7), -1},
             Case{"logical any true", Logical, bytesOf<std::uint16_t>(1), bytesOf<std::uint16_t>(0xFFFF), 0},
         }) {
        // Each pair is also run in the other order and must give the negated result, so equal
        // pairs must give 0 both ways.
        EXPECT_EQ(compareKeyValues(c.type, c.a, c.b, false, false), c.expected) << c.what;
        EXPECT_EQ(compareKeyValues(c.type, c.b, c.a, false, false), -c.expected) << c.what << " swapped";
    }
}

TEST(KeyValueCompare, TextsEndAtTheirFirstZero)
{
    const std::string a("abc\0zzz", 7);
    const std::string b("abc\0aaa", 7);
    const auto bytes = [](const std::string& s) { return std::as_bytes(std::span(s.data(), s.size())); };
    // Bytes after the first zero are ignored, so "zzz" and "aaa" make no difference.
    EXPECT_EQ(compareKeyValues(base_type::String, bytes(a), bytes(b), false, false), 0);
    EXPECT_EQ(keyTextLength(base_type::String, bytes(a)), 3u);
    const std::string wide("a\0b\0\0\0c\0", 8);
    // For WideString the length counts bytes in 2-byte units: "a" and "b" take 4 bytes, the pair
    // of zero bytes ends the text, and "c" is not counted.
    EXPECT_EQ(keyTextLength(base_type::WideString, bytes(wide)), 4u);
}

TEST(KeyValueCompare, BlobTypesCannotBeCompared)
{
    const std::vector<std::byte> v(10);
    // A Memo value has no key comparison, so the call raises an engine error, and engineErrorText
    // captures its message.
    EXPECT_THAT(testsupport::engineErrorText([&] { compareKeyValues(base_type::Memo, v, v, false, false); }),
                testing::HasSubstr("Unknown DataType: '19'"));
}
