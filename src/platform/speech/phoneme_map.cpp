/*
 * Maps espeak-ng phoneme names to ARPAbet phones, and ARPAbet phones to the 22 mouth shapes. Both
 * lookups are binary searches over constant tables, and the static_asserts keep the tables sorted.
 * arpabetForPhoneme tries the exact name first, then the name with trailing modifiers stripped,
 * then its first letter. isArpabetPhone treats the viseme table, plus SIL, as the list of valid
 * phones.
 */
#include "platform/speech/phoneme_map.h"

#include <algorithm>
#include <array>
#include <utility>

namespace platform {

namespace {

struct PhonemeEntry {
    std::string_view espeak;
    // The views point into string literals, so the views that split returns stay valid for the
    // whole program.
    std::string_view arpabet; // phones separated by one blank; empty for none
};

// espeak-ng mnemonics of English, French and Bulgarian (and what they share), sorted by name.
constexpr std::array kPhonemes = std::to_array<PhonemeEntry>({
    {"0", "AA"},      {"3", "ER"},      {"3:", "ER"},     {";", ""},        {"?", ""},
    {"@", "AH"},      {"@-", "AH"},     {"@2", "AH"},     {"@5", "AH"},     {"@L", "AH L"},
    {"@U", "OW"},     {"A:", "AA"},     {"A@", "AA R"},   {"A~", "AA"},     {"D", "DH"},
    {"E", "EH"},      {"E~", "EH"},     {"I", "IH"},      {"I#", "IH"},     {"I2", "IH"},
    {"L", "L"},       {"N", "NG"},      {"O", "AO"},      {"O2", "AO"},     {"O:", "AO"},
    {"O@", "AO R"},   {"OI", "OY"},     {"O~", "OW"},     {"R", "R"},       {"S", "SH"},
    {"T", "TH"},      {"U", "UH"},      {"U@", "UH R"},   {"V", "AH"},      {"W", "ER"},
    {"W~", "AH"},     {"Y", "UH"},      {"Z", "ZH"},      {"_", ""},        {"_:", ""},
    {"_|", ""},       {"a", "AE"},      {"a#", "AH"},     {"a-", "AA"},     {"aI", "AY"},
    {"aI3", "AY ER"}, {"aI@", "AY ER"}, {"aU", "AW"},     {"aa", "AE"},     {"b", "B"},
    {"d", "D"},       {"dZ", "JH"},     {"dz", "D Z"},    {"e", "EH"},      {"e-", "AH"},
    {"e@", "EH R"},   {"eI", "EY"},     {"f", "F"},       {"g", "G"},       {"h", "HH"},
    {"i", "IY"},      {"i:", "IY"},     {"i@", "IH R"},   {"i@3", "IH R"},  {"j", "Y"},
    {"k", "K"},       {"l", "L"},       {"m", "M"},       {"n", "N"},       {"n-", "N"},
    {"n^", "N Y"},    {"o", "OW"},      {"o@", "AO R"},   {"oU", "OW"},     {"p", "P"},
    {"r", "R"},       {"r-", "R"},      {"s", "S"},       {"t", "T"},       {"t#", "T"},
    {"t2", "T"},      {"tS", "CH"},     {"ts", "T S"},    {"u", "UW"},      {"u:", "UW"},
    {"v", "V"},       {"w", "W"},       {"x", "HH"},      {"y", "UW"},      {"z", "Z"},
    {"z2", "Z"},
});

struct VisemeEntry {
    std::string_view phone;
    int viseme;
};

// The 22 mouth shapes: 0 silence; 1 ae ax ah; 2 aa; 3 ao; 4 ey eh uh; 5 er; 6 y iy ih ix;
// 7 w uw; 8 ow; 9 aw; 10 oy; 11 ay; 12 h; 13 r; 14 l; 15 s z; 16 sh ch jh zh; 17 th dh;
// 18 f v; 19 d t n; 20 k g ng; 21 p b m. Sorted by phone.
constexpr std::array kVisemes = std::to_array<VisemeEntry>({
    {"AA", 2},  {"AE", 1},  {"AH", 1},  {"AO", 3},  {"AW", 9},  {"AY", 11}, {"B", 21},
    {"CH", 16}, {"D", 19},  {"DH", 17}, {"EH", 4},  {"ER", 5},  {"EY", 4},  {"F", 18},
    {"G", 20},  {"HH", 12}, {"IH", 6},  {"IY", 6},  {"JH", 16}, {"K", 20},  {"L", 14},
    {"M", 21},  {"N", 19},  {"NG", 20}, {"OW", 8},  {"OY", 10}, {"P", 21},  {"R", 13},
    {"S", 15},  {"SH", 16}, {"T", 19},  {"TH", 17}, {"UH", 4},  {"UW", 7},  {"V", 18},
    {"W", 7},   {"Y", 6},   {"Z", 15},  {"ZH", 16},
});

// lower_bound needs sorted tables; an entry added out of order stops the build here.
static_assert(std::is_sorted(kPhonemes.begin(), kPhonemes.end(),
                             [](const PhonemeEntry& a, const PhonemeEntry& b) { return a.espeak < b.espeak; }));
static_assert(std::is_sorted(kVisemes.begin(), kVisemes.end(),
                             [](const VisemeEntry& a, const VisemeEntry& b) { return a.phone < b.phone; }));

const PhonemeEntry* findPhoneme(std::string_view name)
{
    const auto it = std::lower_bound(kPhonemes.begin(), kPhonemes.end(), name,
                                     [](const PhonemeEntry& e, std::string_view n) { return e.espeak < n; });
    // lower_bound gives the first entry not less than the name, so equality must be checked to
    // detect a miss.
    return it != kPhonemes.end() && it->espeak == name ? &*it : nullptr;
}

bool isModifier(char c)
{
    return std::string_view("0123456789#:;-^~|'`,!=").find(c) != std::string_view::npos;
}

std::vector<std::string_view> split(std::string_view phones)
{
    std::vector<std::string_view> out;
    while (!phones.empty()) {
        const size_t blank = phones.find(' ');
        // Phones are split at single blanks; an entry with empty arpabet gives an empty vector.
        out.push_back(phones.substr(0, blank));
        if (blank == std::string_view::npos)
            break;
        phones.remove_prefix(blank + 1);
    }
    return out;
}

} // namespace

std::vector<std::string_view> arpabetForPhoneme(std::string_view phoneme)
{
    if (const PhonemeEntry* e = findPhoneme(phoneme))
        return split(e->arpabet);
    // Strip modifiers from the end, then fall back to the first letter.
    std::string_view base = phoneme;
    // "@3" is not in the table; stripping "3" leaves "@", which gives AH. The size check always
    // keeps at least one character.
    while (base.size() > 1 && isModifier(base.back())) {
        base.remove_suffix(1);
        if (const PhonemeEntry* e = findPhoneme(base))
            return split(e->arpabet);
    }
    // "kh" has no trailing modifier, so its first letter "k" gives K. A name that starts with a
    // modifier gets no fallback.
    if (!base.empty() && !isModifier(base.front())) {
        if (const PhonemeEntry* e = findPhoneme(base.substr(0, 1)))
            return split(e->arpabet);
    }
    // An unknown name maps to no phones, which visemeForPhoneme turns into 0.
    return {};
}

int visemeForArpabet(std::string_view phone)
{
    const auto it = std::lower_bound(kVisemes.begin(), kVisemes.end(), phone,
                                     [](const VisemeEntry& e, std::string_view p) { return e.phone < p; });
    // An unknown phone gets 0, the same shape as silence.
    return it != kVisemes.end() && it->phone == phone ? it->viseme : 0;
}

int visemeForPhoneme(std::string_view phoneme)
{
    const auto phones = arpabetForPhoneme(phoneme);
    // Only the first phone counts: "aI@" gives "AY ER", so the viseme is AY's 11.
    return phones.empty() ? 0 : visemeForArpabet(phones.front());
}

bool isArpabetPhone(std::string_view phone)
{
    // SIL has no entry in the viseme table, so it is checked by name. Every phone in the table has
    // a nonzero viseme, so a nonzero result means the phone is in the table.
    return phone == "SIL" || visemeForArpabet(phone) != 0;
}

} // namespace platform
