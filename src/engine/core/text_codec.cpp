/*
 * Converts text between Windows-1251 bytes and UTF-8. decode8bit returns input that is ASCII or
 * valid UTF-8 as it is and otherwise reads each byte as Windows-1251. encode8bit turns UTF-8 into
 * Windows-1251 bytes only when every code point has one, and otherwise returns its input
 * unchanged. nextCodePoint is the UTF-8 decoder behind both validation and encoding, and
 * kHighTable serves both directions for bytes 0x80..0xBF.
 */
#include "engine/core/text_codec.h"

#include <array>
#include <cstdint>
#include <optional>

namespace engine {

namespace {

// Unicode code points of Windows-1251 bytes 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F. The
// unassigned 0x98 maps to U+0098 so that every byte survives a round trip.
constexpr std::array<char32_t, 64> kHighTable = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

// Inverse of cp1251ToCodePoint. ASCII and U+0410..U+044F are mapped by arithmetic (U+0410 gives
// 0xC0, U+044F gives 0xFF), and the rest by a linear search of kHighTable, where index i is byte
// 0x80 + i.
std::optional<unsigned char> codePointToCp1251(char32_t c)
{
    if (c < 0x80)
        return static_cast<unsigned char>(c);
    if (c >= 0x410 && c <= 0x44F)
        return static_cast<unsigned char>(0xC0 + (c - 0x410));
    for (std::size_t i = 0; i < kHighTable.size(); ++i)
        if (kHighTable[i] == c)
            return static_cast<unsigned char>(0x80 + i);
    return std::nullopt;
}

void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes one UTF-8 sequence at `i`, advancing it; nullopt when the sequence is malformed.
std::optional<char32_t> nextCodePoint(std::string_view s, std::size_t& i)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int len = 0;
    char32_t c = 0;
    char32_t min = 0;
    // `min` is the smallest value each length may encode; anything lower is an overlong form.
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, c = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, c = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, c = b0 & 0x07, min = 0x10000;
    } else {
        return std::nullopt;
    }
    // A sequence cut short by the end of the text is malformed.
    if (i + len > s.size())
        return std::nullopt;
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80)
            return std::nullopt;
        c = (c << 6) | (b & 0x3F);
    }
    // Rejects overlong forms (C0 80 decodes to 0, below 0x80), values past U+10FFFF and surrogate
    // halves.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return std::nullopt;
    // `i` moves only on success, so after nullopt it still points at the bad sequence.
    i += len;
    return c;
}

bool isPlainAscii(std::string_view s)
{
    for (char ch : s)
        if (static_cast<unsigned char>(ch) >= 0x80)
            return false;
    return true;
}

} // namespace

char32_t cp1251ToCodePoint(unsigned char b) noexcept
{
    if (b < 0x80)
        return b;
    if (b >= 0xC0)
        return 0x410 + (b - 0xC0);
    return kHighTable[b - 0x80];
}

bool isValidUtf8(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size();)
        if (!nextCodePoint(bytes, i))
            return false;
    return true;
}

std::string cp1251ToUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char ch : bytes)
        appendUtf8(out, cp1251ToCodePoint(static_cast<unsigned char>(ch)));
    return out;
}

std::string decode8bit(std::string_view stored)
{
    // Bytes that parse as UTF-8 are taken as UTF-8, so only text that cannot be UTF-8 is read as
    // Windows-1251.
    if (isPlainAscii(stored) || isValidUtf8(stored))
        return std::string(stored);
    return cp1251ToUtf8(stored);
}

std::string encode8bit(std::string_view utf8)
{
    if (isPlainAscii(utf8))
        return std::string(utf8);
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = nextCodePoint(utf8, i);
        // Malformed UTF-8, or a character Windows-1251 lacks, keeps the whole text as given rather
        // than partly converted. Valid UTF-8 kept this way comes back unchanged from decode8bit.
        if (!c)
            return std::string(utf8);
        const auto b = codePointToCp1251(*c);
        if (!b)
            return std::string(utf8);
        out += static_cast<char>(*b);
    }
    return out;
}

} // namespace engine
