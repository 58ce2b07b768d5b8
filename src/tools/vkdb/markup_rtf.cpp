#include "tools/vkdb/markup_rtf.h"

#include <array>
#include <stdexcept>

#include "engine/core/text_codec.h"

namespace vkdb {

namespace {

// Unicode code point → Windows-1251 byte (0 where the code page has none), for U+0080 and up.
class Cp1251Table {
public:
    Cp1251Table()
    {
        for (int b = 0x80; b <= 0xFF; ++b) {
            const char32_t cp = engine::cp1251ToCodePoint(static_cast<unsigned char>(b));
            if (cp != 0x98)   // the code page leaves 0x98 unassigned
                pairs_[static_cast<std::size_t>(b - 0x80)] = {cp, static_cast<unsigned char>(b)};
        }
    }

    // Searches the 128 pairs in order. The empty slot left for 0x98 holds code point 0, which is
    // never looked up because appendChar handles ASCII first.
    unsigned char byteOf(char32_t cp) const
    {
        for (const auto& [code, byte] : pairs_)
            if (code == cp)
                return byte;
        return 0;
    }

private:
    std::array<std::pair<char32_t, unsigned char>, 128> pairs_{};
};

// Next code point of valid UTF-8 `s` at `i`, which moves past it.
char32_t nextCodePoint(std::string_view s, std::size_t& i)
{
    const auto b = static_cast<unsigned char>(s[i]);
    // Takes the length from the lead byte alone: below 0xE0 means one continuation byte, below
    // 0xF0 two, otherwise three. The mask 0x3F >> extra keeps the lead byte's payload bits.
    const int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    char32_t cp = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0x3F);
    i += static_cast<std::size_t>(extra) + 1;
    return cp;
}

void appendUnicode(std::string& out, char32_t unit)
{
    out += "\\u" + std::to_string(static_cast<std::int16_t>(static_cast<std::uint16_t>(unit))) + "?";
}

void appendChar(std::string& out, char32_t cp)
{
    static const Cp1251Table table;
    // Backslash and braces are RTF syntax, so each gets a backslash in front; a tab becomes the
    // \tab control word.
    if (cp == '\\' || cp == '{' || cp == '}') {
        out += '\\';
        out += static_cast<char>(cp);
    } else if (cp == '\t') {
        out += "\\tab ";
    } else if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (const unsigned char b = table.byteOf(cp); b != 0) {
        static constexpr char kHex[] = "0123456789abcdef";
        out += "\\'";
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
    } else if (cp > 0xFFFF) {
        // Code points above U+FFFF are written as a UTF-16 pair: U+1F600 gives 0xD83D and 0xDE00.
        const char32_t v = cp - 0x10000;
        appendUnicode(out, 0xD800 + (v >> 10));
        appendUnicode(out, 0xDC00 + (v & 0x3FF));
    } else {
        appendUnicode(out, cp);
    }
}

} // namespace

bool usesMarkup(std::string_view utf8)
{
    // True when any of the four markup characters appears, even unpaired.
    return utf8.find_first_of("[]_*") != std::string_view::npos;
}

bool isRtf(std::string_view bytes)
{
    // Leading blanks are skipped before looking for the {\rtf opening; empty or all-blank input is
    // not RTF.
    const auto start = bytes.find_first_not_of(" \t\r\n");
    return start != std::string_view::npos && bytes.substr(start).starts_with("{\\rtf");
}

std::string markupToRtf(std::string_view utf8)
{
    if (!engine::isValidUtf8(utf8))
        throw std::invalid_argument("not valid UTF-8");
    std::string body;
    char openMarker = 0;        // '_' or '*' while inside one
    bool inTranscription = false;
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t cp = nextCodePoint(utf8, i);
        // Brackets are copied as they are but may not nest, and no marker may appear between them.
        if (cp == '[') {
            if (inTranscription)
                throw std::invalid_argument("'[' inside a transcription");
            inTranscription = true;
            body += '[';
        } else if (cp == ']') {
            if (!inTranscription)
                throw std::invalid_argument("']' without '['");
            inTranscription = false;
            body += ']';
        } else if (cp == '_' || cp == '*') {
            const char marker = static_cast<char>(cp);
            if (inTranscription)
                throw std::invalid_argument(std::string("'") + marker + "' inside a transcription");
            // Only one of '_' and '*' may be open at a time: "_a_" becomes {\i a} and "*b*"
            // becomes {\b b}, while '*' inside an open '_' is an error.
            if (openMarker == 0) {
                openMarker = marker;
                body += marker == '_' ? "{\\i " : "{\\b ";
            } else if (openMarker == marker) {
                openMarker = 0;
                body += '}';
            } else {
                throw std::invalid_argument(std::string("'") + marker + "' inside '" + openMarker + "…" +
                                            openMarker + "'");
            }
        } else {
            appendChar(body, cp);
        }
    }
    if (inTranscription)
        throw std::invalid_argument("'[' without ']'");
    if (openMarker != 0)
        throw std::invalid_argument(std::string("'") + openMarker + "' without its closing pair");
    // One line, so that the stored translation still fits a TSV export.
    return "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fnil\\fcharset204 Tahoma;}}"
           "\\viewkind4\\uc1\\pard\\f0\\fs20 " +
           body + "\\par}";
}

} // namespace vkdb
