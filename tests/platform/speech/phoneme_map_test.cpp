/*
 * Tests the phoneme tables. arpabetForPhoneme turns an espeak-ng phoneme name into zero, one or
 * two ARPAbet phones, and visemeForPhoneme gives its mouth shape from 0 to 21. isArpabetPhone
 * accepts uppercase ARPAbet names, SIL included.
 */
#include "platform/speech/phoneme_map.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string joined(const std::vector<std::string_view>& phones)
{
    std::string out;
    for (auto p : phones)
        out += (out.empty() ? "" : " ") + std::string(p);
    return out;
}

TEST(PhonemeMap, EspeakNamesToArpabet)
{
    struct Case { std::string_view espeak, arpabet; };
    for (const Case c : {
             Case{"aI", "AY"}, Case{"tS", "CH"}, Case{"dZ", "JH"}, Case{"@L", "AH L"},
             Case{"O@", "AO R"}, Case{"D", "DH"}, Case{"N", "NG"}, Case{"j", "Y"},
             Case{"_:", ""}, Case{"?", ""},
             Case{"a#", "AH"},      // in the table
             Case{"i:2", "IY"},     // modifier stripped back to "i:"
             Case{"E~", "EH"},      // French nasal
             Case{"n^", "N Y"},     // Bulgarian soft n
             Case{"Q", ""},         // unknown
         }) {
        EXPECT_EQ(joined(platform::arpabetForPhoneme(c.espeak)), c.arpabet) << c.espeak;
    }
}

TEST(PhonemeMap, MouthShapesOfPhonemes)
{
    struct Case { std::string_view espeak; int viseme; };
    for (const Case c : {
             // One example for each viseme from 0 to 21: "_" (a pause) gives 0 and "m" gives 21.
             Case{"_", 0}, Case{"a", 1}, Case{"A:", 2}, Case{"O:", 3}, Case{"eI", 4}, Case{"3:", 5},
             Case{"i:", 6}, Case{"w", 7}, Case{"oU", 8}, Case{"aU", 9}, Case{"OI", 10},
             Case{"aI", 11}, Case{"h", 12}, Case{"r", 13}, Case{"l", 14}, Case{"s", 15},
             Case{"S", 16}, Case{"T", 17}, Case{"f", 18}, Case{"t", 19}, Case{"k", 20}, Case{"m", 21},
         }) {
        EXPECT_EQ(platform::visemeForPhoneme(c.espeak), c.viseme) << c.espeak;
    }
    EXPECT_TRUE(platform::isArpabetPhone("ZH"));
    EXPECT_TRUE(platform::isArpabetPhone("SIL"));
    // The check is case-sensitive, so lowercase "zh" is not a phone.
    EXPECT_FALSE(platform::isArpabetPhone("zh"));
    EXPECT_FALSE(platform::isArpabetPhone("Q"));
}

} // namespace
