/*
 * Checks encode8bit and decode8bit. Text is stored as Windows-1251 only when every character has a
 * byte there; otherwise it stays UTF-8 whole. On reading, any value that is not valid UTF-8 is
 * taken as Windows-1251, so every stored byte string reads back and writes again unchanged.
 */
#include "engine/core/text_codec.h"

#include <gtest/gtest.h>

using namespace engine;

TEST(TextCodec, WritesWindows1251WhenEveryCharacterFits)
{
    struct Case {
        std::string_view utf8, stored;
    };
    for (const Case c : {
             Case{"house", "house"},
             Case{"къща", "\xEA\xFA\xF9\xE0"},
             Case{"Ёё №", "\xA8\xB8 \xB9"},
             Case{"café", "caf\xC3\xA9"},          // no é in 1251: stays UTF-8
             Case{"дом – café", "дом – café"},     // one misfit keeps the whole text UTF-8
         }) {
        EXPECT_EQ(encode8bit(c.utf8), c.stored) << c.utf8;
        // decode8bit must undo encode8bit for both stored forms.
        EXPECT_EQ(decode8bit(c.stored), c.utf8) << c.utf8;
    }
}

TEST(TextCodec, ReadsInvalidUtf8AsWindows1251)
{
    EXPECT_EQ(decode8bit("\xC4\xEE\xEC"), "Дом");
    EXPECT_EQ(decode8bit("\x98"), "\xC2\x98");  // the unassigned byte survives
    // Writing the decoded form again gives back the single byte.
    EXPECT_EQ(encode8bit(decode8bit("\x98")), "\x98");
}

TEST(TextCodec, EveryByteRoundTrips)
{
    std::string all;
    // Byte values 1 to 255 in one string. It is converted with cp1251ToUtf8 directly and must come
    // back byte for byte.
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    EXPECT_EQ(encode8bit(cp1251ToUtf8(all)), all);
}

TEST(TextCodec, RejectsMalformedUtf8)
{
    // Each of these four byte strings must fail isValidUtf8, while a mix of three- and four-byte
    // characters passes.
    for (std::string_view bad : {"\xC0\xAF", "\xED\xA0\x80", "\xE2\x82", "\xF5\x80\x80\x80"})
        EXPECT_FALSE(isValidUtf8(bad));
    EXPECT_TRUE(isValidUtf8("€ 𝄞"));
}
