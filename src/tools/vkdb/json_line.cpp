/*
 * Reads one flat JSON object from a single line, and writes JSON string literals and base64 text.
 * Parser walks the line with a single cursor, i_, over a string_view it does not own, so the line
 * must outlive the parse. object() is its entry point and calls string() and value() for each
 * member; at the first fault it throws std::invalid_argument with the column of i_. jsonQuoted
 * uses utf8Length to pass valid multi-byte UTF-8 through and escapes other bytes. base64Encode and
 * base64Decode share the kBase64 alphabet, in which the index of each character is its 6-bit
 * value.
 */
#include "tools/vkdb/json_line.h"

#include <stdexcept>

namespace vkdb {

namespace {

// Each instance parses one line once, since i_ is never reset.
class Parser {
public:
    explicit Parser(std::string_view s) : s_(s) {}

    JsonObject object()
    {
        JsonObject out;
        skipBlanks();
        expect('{');
        skipBlanks();
        // An empty object "{}" yields an empty member list.
        if (peek() == '}') {
            ++i_;
        } else {
            // Members are kept in the order written. Duplicate names are not merged; each becomes
            // its own entry.
            for (;;) {
                skipBlanks();
                // A quoted name must follow each comma, so a trailing comma, as in {"a":1,}, fails
                // here.
                if (peek() != '"')
                    fail("a member name in quotes expected");
                std::string name = string();
                skipBlanks();
                expect(':');
                skipBlanks();
                out.emplace_back(std::move(name), value());
                skipBlanks();
                if (peek() == ',') {
                    ++i_;
                    continue;
                }
                expect('}');
                break;
            }
        }
        skipBlanks();
        // Only blanks may follow the closing brace; anything else, even a second object, is
        // rejected.
        if (i_ != s_.size())
            fail("text after the object");
        return out;
    }

private:
    [[noreturn]] void fail(const std::string& what) const
    {
        // Columns count bytes from 1, so a fault at the first byte reports column 1.
        throw std::invalid_argument("JSON: " + what + " at column " + std::to_string(i_ + 1));
    }

    // Returns '\0' at the end of the line. It matches none of the characters the callers look for,
    // so reaching the end reads as a mismatch.
    char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }

    void expect(char c)
    {
        if (peek() != c)
            fail(std::string("'") + c + "' expected");
        ++i_;
    }

    void skipBlanks()
    {
        // Blanks are exactly space, tab, carriage return and line feed, the JSON whitespace set.
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r' || s_[i_] == '\n'))
            ++i_;
    }

    bool literal(std::string_view word)
    {
        // substr stops at the end of the line, so a word cut short by the end compares unequal.
        if (s_.substr(i_, word.size()) != word)
            return false;
        i_ += word.size();
        return true;
    }

    JsonValue value()
    {
        const char c = peek();
        if (c == '"')
            return {JsonValue::Kind::String, string()};
        // Keywords are matched as prefixes only. Text right after one, as in trueX, is left for
        // object(), which then fails because ',' or '}' is missing.
        if (literal("true"))
            return {JsonValue::Kind::True, {}};
        if (literal("false"))
            return {JsonValue::Kind::False, {}};
        if (literal("null"))
            return {JsonValue::Kind::Null, {}};
        // Numbers are checked for shape only and kept as written; for example, -12.5e+3 stays that
        // string.
        if (c == '-' || (c >= '0' && c <= '9'))
            return {JsonValue::Kind::Number, number()};
        if (c == '{' || c == '[')
            fail("nested objects and arrays are not field values");
        fail("a value expected");
    }

    std::string number()
    {
        const std::size_t start = i_;
        if (peek() == '-')
            ++i_;
        // Each part must have at least one digit, so "-", "1." and "1e" all fail.
        const auto digits = [this] {
            const std::size_t from = i_;
            while (peek() >= '0' && peek() <= '9')
                ++i_;
            if (i_ == from)
                fail("digits expected");
        };
        digits();
        if (peek() == '.') {
            ++i_;
            digits();
        }
        if (peek() == 'e' || peek() == 'E') {
            ++i_;
            if (peek() == '+' || peek() == '-')
                ++i_;
            digits();
        }
        return std::string(s_.substr(start, i_ - start));
    }

    // Builds the value four bits per digit, most significant first: "00e9" gives 0xE9.
    unsigned hex4()
    {
        unsigned v = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = peek();
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                v |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v |= static_cast<unsigned>(c - 'A' + 10);
            else
                fail("four hexadecimal digits expected after \\u");
            ++i_;
        }
        return v;
    }

    // Encodes by range in standard UTF-8. U+00E9 is below 0x800, so it becomes 0xC0|(0xE9>>6) =
    // 0xC3 followed by 0x80|(0xE9&0x3F) = 0xA9.
    static void appendUtf8(std::string& out, char32_t cp)
    {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    std::string string()
    {
        expect('"');
        std::string out;
        for (;;) {
            if (i_ >= s_.size())
                fail("string without its closing quote");
            const char c = s_[i_++];
            if (c == '"')
                return out;
            // Raw control bytes are refused. The cursor steps back so that the reported column is
            // the byte's own.
            if (static_cast<unsigned char>(c) < 0x20) {
                --i_;
                fail("control character inside a string");
            }
            // Other bytes, including those of multi-byte UTF-8, are copied unchanged.
            if (c != '\\') {
                out += c;
                continue;
            }
            const char e = peek();
            ++i_;
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                char32_t cp = hex4();
                if (cp >= 0xD800 && cp < 0xDC00) {
                    if (!literal("\\u"))
                        fail("a surrogate pair expected");
                    const unsigned low = hex4();
                    if (low < 0xDC00 || low >= 0xE000)
                        fail("a low surrogate expected");
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                } else if (cp >= 0xDC00 && cp < 0xE000) {
                    fail("a low surrogate without its high one");
                }
                appendUtf8(out, cp);
                break;
            }
            default:
                // Stepping back puts the reported column on the character after the backslash.
                --i_;
                fail("unknown escape");
            }
        }
    }

    std::string_view s_;
    std::size_t i_ = 0;
};

// Length of the valid UTF-8 sequence at `s[i]`, 0 when none starts there.
std::size_t utf8Length(std::string_view s, std::size_t i)
{
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    char32_t min = 0;
    // Lead bytes C0, C1 and F5 to FF, and stray continuation bytes, start no sequence. ASCII also
    // gives 0 here, because callers handle it themselves.
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
        min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + n > s.size())
        return 0;
    // 0x7F >> n keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for lengths 2, 3 and
    // 4.
    char32_t cp = b & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    // Rejects overlong forms, values above U+10FFFF and surrogates. For example, E0 80 80 decodes
    // to 0, which is below the minimum 0x800, so its length is 0.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000))
        return 0;
    return n;
}

// The index of each character is the 6-bit value it stands for; both the encoder and the decoder
// rely on this order.
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

} // namespace

JsonObject parseJsonObjectLine(std::string_view line)
{
    return Parser(line).object();
}

std::string jsonQuoted(std::string_view utf8)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        // A valid multi-byte sequence is copied whole. A byte of 0x80 or more that starts no valid
        // sequence falls through to the escapes below.
        if (c >= 0x80) {
            if (const std::size_t n = utf8Length(utf8, i); n > 0) {
                out.append(utf8.substr(i, n));
                i += n;
                continue;
            }
        }
        ++i;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (c < 0x20 || c >= 0x80) {
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
    return out;
}

std::string base64Encode(std::string_view bytes)
{
    std::string out;
    // The output is exactly four characters for each started group of three bytes.
    out.reserve((bytes.size() + 2) / 3 * 4);
    // Each group of up to 3 bytes is packed into 24 bits, with missing bytes as zero. A group of n
    // bytes gives n+1 alphabet characters followed by '=' signs, so "M" gives two characters then
    // "==".
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 3; ++k)
            v = (v << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        for (std::size_t k = 0; k < 4; ++k)
            out += k <= n ? kBase64[(v >> (18 - 6 * k)) & 0x3F] : '=';
    }
    return out;
}

std::string base64Decode(std::string_view text)
{
    // Empty text passes this check and decodes to no bytes.
    if (text.size() % 4 != 0)
        throw std::invalid_argument("base64: length is not a multiple of 4");
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        std::uint32_t v = 0;
        int pad = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const char c = text[i + k];
            // The shift also runs for '=', so the values already read keep their bit positions.
            v <<= 6;
            // '=' counts as padding only in the last group, at its third or fourth place. Anywhere
            // else it is looked up and rejected as an unexpected character.
            if (c == '=' && i + 4 == text.size() && k >= 2) {
                ++pad;
                continue;
            }
            if (pad > 0)
                throw std::invalid_argument("base64: data after '='");
            // The search covers only the 64 alphabet characters, not the string's closing '\0'.
            const char* at = std::char_traits<char>::find(kBase64, 64, c);
            if (!at)
                throw std::invalid_argument(std::string("base64: unexpected character '") + c + "'");
            v |= static_cast<std::uint32_t>(at - kBase64);
        }
        // Each '=' drops one output byte: a last group with two '=' yields one byte, taken from
        // the top 8 of the 24 bits.
        for (int k = 0; k < 3 - pad; ++k)
            out += static_cast<char>((v >> (16 - 8 * k)) & 0xFF);
    }
    return out;
}

} // namespace vkdb
