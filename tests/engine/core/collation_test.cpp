#include "engine/core/collation.h"
#include "engine/core/text_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace engine;

namespace {

const Collation& sensitive()
{
    return Collation::of(CaseRule::Sensitive);
}

const Collation& insensitive()
{
    return Collation::of(CaseRule::Insensitive);
}

// UTF-8 → UTF-16 for the wide comparisons (the test words are all in the BMP).
std::u16string wide(std::string_view utf8)
{
    std::u16string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        const int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : 3;
        char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : (b & 0x0F);
        for (int k = 1; k < len; ++k)
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        out += static_cast<char16_t>(c);
        i += len;
    }
    return out;
}

} // namespace

TEST(Collation, BulgarianOrder)
{
    // Sorted as the index of a case-sensitive column must keep them.
    const std::vector<std::string> expected = {
        "",     "-",    "абв",  "Абв",  "аз",    "б",    "бор",  "Бор",   "в",      "дом",
        "Дом",  "дома", "е",    "ё",    "ж",     "ъ",    "ю",    "я",     "a",      "A",
        "a b",  "ab",   "co-op", "coop", "house", "House", "houses", "z",
    };
    std::vector<std::string> words = expected;
    std::ranges::reverse(words);
    std::ranges::stable_sort(words, [](const std::string& x, const std::string& y) {
        return sensitive().compare(x, y) < 0;
    });
    EXPECT_EQ(words, expected);

    for (std::size_t i = 0; i + 1 < expected.size(); ++i) {
        EXPECT_EQ(sensitive().compare(expected[i], expected[i + 1]), -1) << expected[i];
        EXPECT_EQ(sensitive().compare(expected[i + 1], expected[i]), 1) << expected[i];
        EXPECT_EQ(sensitive().compare(expected[i], expected[i]), 0) << expected[i];
    }
}

TEST(Collation, CaseRules)
{
    struct Case {
        std::string_view a, b;
        int sensitive, insensitive;
    };
    for (const Case& c : {
             Case{"house", "House", -1, 0},
             Case{"HOUSE", "house", 1, 0},
             Case{"дом", "ДОМ", -1, 0},
             Case{"Ёж", "ёж", 1, 0},
             Case{"ёж", "еж", 1, 1},          // the diaeresis is more than case
             Case{"café", "Cafe", 1, 1},        // so is the accent
             Case{"café", "CAFÉ", -1, 0},
             Case{"Дом", "дома", -1, -1},       // a longer word stays after its prefix
             Case{"co-op", "Coop", -1, -1},     // punctuation counts in both
             Case{"o'clock", "oclock", -1, -1},
         }) {
        EXPECT_EQ(sensitive().compare(c.a, c.b), c.sensitive) << c.a << " / " << c.b;
        EXPECT_EQ(insensitive().compare(c.a, c.b), c.insensitive) << c.a << " / " << c.b;
        EXPECT_EQ(sensitive().compareWide(wide(c.a), wide(c.b)), c.sensitive) << c.a << " / " << c.b;
        EXPECT_EQ(insensitive().compareWide(wide(c.a), wide(c.b)), c.insensitive)
            << c.a << " / " << c.b;
    }
}

TEST(Collation, Windows1251AndUtf8CompareAlike)
{
    const std::vector<std::string_view> words = {"дом", "Дом", "дома", "ёж", "къща", "house",
                                                 "№ 5", "„дом“", "я", "café"};
    for (std::string_view x : words) {
        const std::string x1251 = encode8bit(x);   // café stays UTF-8: 1251 has no é
        EXPECT_EQ(sensitive().compare(x1251, x), 0) << x;
        for (std::string_view y : words) {
            const std::string y1251 = encode8bit(y);
            const int utf8 = sensitive().compare(x, y);
            EXPECT_EQ(sensitive().compare(x1251, y1251), utf8) << x << " / " << y;
            EXPECT_EQ(sensitive().compare(x1251, y), utf8) << x << " / " << y;
            EXPECT_EQ(sensitive().compareWide(wide(x), wide(y)), utf8) << x << " / " << y;
            EXPECT_EQ(insensitive().compare(x, y1251), insensitive().compare(x, y))
                << x << " / " << y;
        }
    }
}

TEST(Collation, ReadsEachValueByTheTextRule)
{
    // Whatever the codec makes of the bytes, the collation must make the same: a value that is
    // not well-formed UTF-8 throughout is Windows-1251, even where its start would decode.
    for (std::string_view stored : {"\xC0\xAF", "\xED\xA0\x80", "\xE2\x82", "\xF5\x80\x80\x80",
                                    "\xF4\x90\x80\x80", "\xF0\x9D\x84\x9E", "\xEF\xBF\xBF",
                                    "дом\xFF", "\x98", "€ 1"}) {
        const std::string read = decode8bit(stored);
        EXPECT_EQ(sensitive().compare(stored, read), 0) << read;
        const std::size_t l = Collation::characterCount(stored);
        EXPECT_EQ(sensitive().compare(stored, read, l > 1 ? l - 1 : l), 0) << read;
    }
    EXPECT_NE(sensitive().compare("дом\xFF", "дом", 3), 0);
}

TEST(Collation, ValuesEndAtTheirFirstZero)
{
    using namespace std::string_view_literals;
    EXPECT_EQ(sensitive().compare("дом\0\0\0\0"sv, "дом"), 0);
    EXPECT_EQ(sensitive().compare("\xE4\xEE\xEC\0zzz"sv, "дом\0aaa"sv), 0);
    EXPECT_EQ(sensitive().compare("\0abc"sv, "a"), -1);
    EXPECT_EQ(sensitive().compareWide(u"дом\0zzz"sv, u"дом"), 0);
    EXPECT_EQ(Collation::characterCount("дом\0ове"sv), 3u);
}

TEST(Collation, PartialKeyComparesTheFirstCharacters)
{
    struct Case {
        std::string_view search, entry;
        int sensitive, insensitive;
    };
    for (const Case& c : {
             Case{"house", "housekeeper", 0, 0},
             Case{"hous", "House", -1, 0},
             Case{"дом", "домакин", 0, 0},                      // UTF-8: three characters, six bytes
             Case{"\xE4\xEE\xEC", "домакин", 0, 0},             // the same word in Windows-1251
             Case{"дом", "\xE4\xEE\xEC\xE0\xEA\xE8\xED", 0, 0},
             Case{"Дом", "домакин", 1, 0},
             Case{"дол", "домакин", -1, -1},
             Case{"домакин", "дом", 1, 1},                       // a shorter entry is compared whole
         }) {
        const std::size_t l = Collation::characterCount(c.search);
        EXPECT_EQ(sensitive().compare(c.search, c.entry, l), c.sensitive) << c.search << " / " << c.entry;
        EXPECT_EQ(insensitive().compare(c.search, c.entry, l), c.insensitive)
            << c.search << " / " << c.entry;
        const std::u16string search = wide(decode8bit(c.search));
        const std::u16string entry = wide(decode8bit(c.entry));
        EXPECT_EQ(sensitive().compareWide(search, entry, search.size()), c.sensitive)
            << c.search << " / " << c.entry;
    }
}

TEST(Collation, CharacterCountFollowsTheTextRule)
{
    struct Case {
        std::string_view stored;
        std::size_t chars;
    };
    for (const Case& c : {
             Case{"", 0},
             Case{"house", 5},
             Case{"къща", 4},                    // UTF-8, 8 bytes
             Case{"\xEA\xFA\xF9\xE0", 4},        // Windows-1251
             Case{"café", 4},
             Case{"\xC3\xA9\xFF", 3},            // not valid UTF-8: read as Windows-1251
         }) {
        EXPECT_EQ(Collation::characterCount(c.stored), c.chars) << c.stored;
    }
}

TEST(Collation, LongWindows1251Values)
{
    // Past the stack buffer: a 1000-character Windows-1251 value against its UTF-8 form.
    std::string stored(1000, '\xE0');   // а
    stored.back() = '\xE1';             // б
    std::string utf8;
    for (int i = 0; i < 999; ++i)
        utf8 += "а";
    EXPECT_EQ(sensitive().compare(stored, utf8 + "б"), 0);
    EXPECT_EQ(sensitive().compare(stored, utf8 + "а"), 1);
    EXPECT_EQ(sensitive().compare(stored, utf8 + "а", 999), 0);
}

TEST(Collation, PreparedTextOrdersEveryPairAsCompareDoes)
{
    // Random words over letters that share primary weights (case, ё/е), punctuation and
    // spaces, Windows-1251 and UTF-8 Cyrillic, Latin-1 accents and combining marks: the
    // prepared comparison, which may settle an order without the collator, must agree with
    // the collator on every pair, whole and partial, in both case rules.
    const std::vector<std::string> pieces = {
        "a", "A", "b", "z", "Z", "e", "é", "É", "ë", "o", "ö", "0", "9", " ", "-", "'", ".", "_",
        "\xE0", "\xC0", "\xE5", "\xB8", "\xA8", "\xE8", "\xE9", "\xFF", "\xDF", "\xFA", "\xF9",
        "а", "А", "е", "ё", "Ё", "и", "й", "Й", "ъ", "ь", "я", "и\xCC\x86", "е\xCC\x88", "a\xCC\x81",
        "ch", "ll", "\xC3\x9F",
    };
    std::mt19937 rng(17);
    const auto word = [&] {
        std::string w;
        const auto length = rng() % 5 + 1;
        for (unsigned i = 0; i < length; ++i)
            w += pieces[rng() % pieces.size()];
        return w;
    };
    std::vector<std::string> words;
    for (int i = 0; i < 400; ++i)
        words.push_back(word());
    for (const Collation* c : {&sensitive(), &insensitive()}) {
        for (const std::string& a : words) {
            const PreparedText prepared(a, *c);
            const std::size_t chars = Collation::characterCount(a);
            for (int k = 0; k < 60; ++k) {
                // Often a word that shares a beginning with `a`, where only a late character decides.
                const std::string b = rng() % 2 ? a.substr(0, rng() % (a.size() + 1)) + word()
                                                : words[rng() % words.size()];
                ASSERT_EQ(prepared.compareWith(b, false), c->compare(a, b)) << a << " / " << b;
                ASSERT_EQ(prepared.compareWith(b, true), c->compare(a, b, chars)) << a << " / " << b;
            }
        }
    }
}
