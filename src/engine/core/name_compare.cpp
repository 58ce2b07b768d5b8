#include "engine/core/name_compare.h"

#include "engine/core/text_codec.h"

namespace engine {

namespace {

char32_t upperCodePoint(char32_t c)
{
    if (c >= U'a' && c <= U'z')
        return c - 0x20;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)   // Latin-1 lower case, not the division sign
        return c - 0x20;
    if (c >= 0x430 && c <= 0x44F)              // а..я
        return c - 0x20;
    if (c >= 0x450 && c <= 0x45F)              // ѐ..џ
        return c - 0x50;
    if (c == 0x491)                            // ґ
        return 0x490;
    return c;
}

void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

std::string upperName(std::string_view name)
{
    const std::string text = decode8bit(name);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            out += static_cast<char>(upperCodePoint(b));
            ++i;
            continue;
        }
        // decode8bit gave valid UTF-8; names never need more than three-byte sequences
        // upper-cased, longer ones are copied as they are.
        if ((b & 0xE0) == 0xC0 && i + 1 < text.size()) {
            const char32_t c = ((b & 0x1F) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F);
            appendUtf8(out, upperCodePoint(c));
            i += 2;
        } else {
            const std::size_t len = (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
            out.append(text, i, len);
            i += len;
        }
    }
    return out;
}

bool namesEqual(std::string_view a, std::string_view b)
{
    // A name is mostly looked up as it was defined.
    if (a == b)
        return true;
    // Plain ASCII names, the usual ones, compare without building their upper-case forms.
    const auto ascii = [](std::string_view s) {
        for (const char ch : s)
            if (static_cast<unsigned char>(ch) >= 0x80)
                return false;
        return true;
    };
    if (ascii(a) && ascii(b)) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (upperCodePoint(static_cast<unsigned char>(a[i])) != upperCodePoint(static_cast<unsigned char>(b[i])))
                return false;
        return true;
    }
    return upperName(a) == upperName(b);
}

} // namespace engine
