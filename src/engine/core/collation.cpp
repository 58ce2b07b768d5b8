#include "engine/core/collation.h"

#include "engine/core/first_difference_order.h"
#include "engine/core/text_codec.h"

#include <unicode/ucol.h>
#include <unicode/uloc.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>
#include <stdexcept>

namespace engine {

namespace {

constexpr std::size_t kAll = std::string_view::npos;

std::string_view untilZero(std::string_view s) noexcept
{
    return s.substr(0, s.find('\0'));
}

std::u16string_view untilZero(std::u16string_view s) noexcept
{
    return s.substr(0, s.find(u'\0'));
}

bool isPlainAscii(std::string_view s) noexcept
{
    for (char ch : s)
        if (static_cast<unsigned char>(ch) >= 0x80)
            return false;
    return true;
}

// True when the stored value is read as UTF-8 (plain ASCII reads the same either way).
bool readsAsUtf8(std::string_view s) noexcept
{
    return isPlainAscii(s) || isValidUtf8(s);
}

bool isContinuationByte(unsigned char b) noexcept
{
    return (b & 0xC0) == 0x80;
}

// Decodes well-formed UTF-8 `s`, writing the UTF-16 units of its first `chars` code points to
// `out` and their count to `units`; the rest is only checked (with `chars` 0 it is only a
// check, and `out` may be null). Returns false, with `out` and `units` undefined, when `s` is
// not well-formed: the text rule then reads it as Windows-1251.
bool decodeUtf8(std::string_view s, std::size_t chars, char16_t* out, std::size_t& units) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* const end = p + s.size();
    std::size_t seen = 0;
    units = 0;
    while (p < end) {
        const unsigned char b0 = *p;
        char32_t c;
        int len;
        if (b0 < 0x80) {
            c = b0, len = 1;
        } else if (b0 >= 0xC2 && b0 < 0xE0) {
            c = b0 & 0x1F, len = 2;
        } else if (b0 >= 0xE0 && b0 < 0xF0) {
            c = b0 & 0x0F, len = 3;
        } else if (b0 >= 0xF0 && b0 < 0xF5) {
            c = b0 & 0x07, len = 4;
        } else {
            return false;   // stray continuation byte, overlong lead or beyond U+10FFFF
        }
        if (end - p < len)
            return false;
        for (int k = 1; k < len; ++k) {
            if (!isContinuationByte(p[k]))
                return false;
            c = (c << 6) | (p[k] & 0x3F);
        }
        if ((len == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) ||
            (len == 4 && (c < 0x10000 || c > 0x10FFFF)))
            return false;
        p += len;
        if (seen++ >= chars)
            continue;
        if (c < 0x10000) {
            out[units++] = static_cast<char16_t>(c);
        } else {
            out[units++] = static_cast<char16_t>(0xD7C0 + (c >> 10));
            out[units++] = static_cast<char16_t>(0xDC00 | (c & 0x3FF));
        }
    }
    return true;
}

using Cp1251Table = std::array<char16_t, 256>;

const Cp1251Table& cp1251Table()
{
    static const Cp1251Table table = [] {
        Cp1251Table t;
        for (int b = 0; b < 256; ++b)
            t[b] = static_cast<char16_t>(cp1251ToCodePoint(static_cast<unsigned char>(b)));
        return t;
    }();
    return table;
}

// The UTF-16 form of one stored 8-bit value, cut to its first `chars` characters, in a buffer
// on the stack; only a value longer than that buffer goes to the heap.
class Utf16Form {
public:
    Utf16Form(std::string_view stored, std::size_t chars, const Cp1251Table& cp1251)
    {
        // UTF-8 never takes more units than bytes, nor more than two units per character.
        const std::size_t bound = chars < stored.size() / 2 ? 2 * chars : stored.size();
        char16_t* out = local_.data();
        if (bound > local_.size()) {
            heap_.resize(bound);
            out = heap_.data();
        }
        std::size_t units = 0;
        if (!decodeUtf8(stored, chars, out, units)) {
            units = std::min(stored.size(), chars);
            for (std::size_t i = 0; i < units; ++i)
                out[i] = cp1251[static_cast<unsigned char>(stored[i])];
        }
        text_ = std::u16string_view(out, units);
    }

    Utf16Form(const Utf16Form&) = delete;
    Utf16Form& operator=(const Utf16Form&) = delete;

    std::u16string_view text() const noexcept { return text_; }

private:
    std::array<char16_t, 256> local_;
    std::u16string heap_;
    std::u16string_view text_;
};

// Where a stored value ends (its first zero) and whether it is plain ASCII up to there, read
// eight bytes at a time.
std::pair<std::size_t, bool> scanStored(std::string_view s) noexcept
{
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    std::uint64_t high = 0;
    std::size_t n = 0;
    for (; n + 8 <= s.size(); n += 8) {
        std::uint64_t w;
        std::memcpy(&w, s.data() + n, sizeof w);
        // The lowest flagged byte is the first zero byte (higher flags may be false).
        if (const std::uint64_t zero = (w - kOnes) & ~w & kHighs; zero != 0) {
            const int k = std::countr_zero(zero) / 8;
            if (k > 0)
                high |= w & kHighs & (~std::uint64_t{0} >> (64 - 8 * k));
            return {n + static_cast<std::size_t>(k), high == 0};
        }
        high |= w & kHighs;
    }
    for (; n < s.size() && s[n] != '\0'; ++n)
        high |= static_cast<unsigned char>(s[n]) & 0x80U;
    return {n, high == 0};
}

int sign(UCollationResult r) noexcept
{
    return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

} // namespace

void Collation::CloseCollator::operator()(UCollator* c) const noexcept
{
    ucol_close(c);
}

Collation::Collation(CaseRule rule) : rule_(rule)
{
    UErrorCode status = U_ZERO_ERROR;
    collator_.reset(ucol_open("bg", &status));
    if (U_FAILURE(status))
        throw std::runtime_error(std::string("Cannot open the Bulgarian collation: ") +
                                 u_errorName(status));
    const char* valid = ucol_getLocaleByType(collator_.get(), ULOC_VALID_LOCALE, &status);
    if (U_FAILURE(status) || valid == nullptr || std::strcmp(valid, "bg") != 0)
        throw std::runtime_error("ICU has no Bulgarian collation");

    // Every attribute that decides the order is set, not left to the library's defaults.
    const std::pair<UColAttribute, UColAttributeValue> attributes[] = {
        {UCOL_STRENGTH, rule == CaseRule::Insensitive ? UCOL_SECONDARY : UCOL_TERTIARY},
        {UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE},
        {UCOL_CASE_FIRST, UCOL_OFF},
        {UCOL_CASE_LEVEL, UCOL_OFF},
        {UCOL_FRENCH_COLLATION, UCOL_OFF},
        {UCOL_NORMALIZATION_MODE, UCOL_OFF},
        {UCOL_NUMERIC_COLLATION, UCOL_OFF},
    };
    for (const auto& [attribute, value] : attributes)
        ucol_setAttribute(collator_.get(), attribute, value, &status);
    if (U_FAILURE(status))
        throw std::runtime_error(std::string("Cannot set up the Bulgarian collation: ") +
                                 u_errorName(status));
}

const FirstDifferenceOrder& Collation::firstDifference() const
{
    std::call_once(firstDifferenceMade_,
                   [this] { firstDifference_ = std::make_unique<FirstDifferenceOrder>(collator_.get()); });
    return *firstDifference_;
}

Collation::~Collation() = default;

const Collation& Collation::of(CaseRule rule)
{
    static const Collation sensitive(CaseRule::Sensitive);
    static const Collation insensitive(CaseRule::Insensitive);
    return rule == CaseRule::Insensitive ? insensitive : sensitive;
}

int Collation::compare(std::string_view a, std::string_view b) const
{
    return compare(a, b, kAll);
}

int Collation::compare(std::string_view a, std::string_view b, std::size_t firstChars) const
{
    a = untilZero(a);
    b = untilZero(b);
    if (isPlainAscii(a) && isPlainAscii(b)) {
        // English keys, the most common, go to the collator as they are.
        return compareAscii(a.substr(0, firstChars), b.substr(0, firstChars));
    }
    const Cp1251Table& cp1251 = cp1251Table();
    const Utf16Form x(a, firstChars, cp1251);
    const Utf16Form y(b, firstChars, cp1251);
    return compareUtf16(x.text(), y.text());
}

int Collation::compareAscii(std::string_view a, std::string_view b) const
{
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult r = ucol_strcollUTF8(collator_.get(), a.data(), static_cast<int32_t>(a.size()),
                                                b.data(), static_cast<int32_t>(b.size()), &status);
    if (U_FAILURE(status))
        throw std::runtime_error("Unknown return code: " + std::to_string(status));
    return sign(r);
}

int Collation::compareWide(std::u16string_view a, std::u16string_view b) const noexcept
{
    return compareWide(a, b, kAll);
}

int Collation::compareWide(std::u16string_view a, std::u16string_view b,
                           std::size_t firstChars) const noexcept
{
    return compareUtf16(untilZero(a).substr(0, firstChars), untilZero(b).substr(0, firstChars));
}

int Collation::compareUtf16(std::u16string_view a, std::u16string_view b) const noexcept
{
    return sign(ucol_strcoll(collator_.get(), a.data(), static_cast<int32_t>(a.size()), b.data(),
                             static_cast<int32_t>(b.size())));
}

std::size_t Collation::characterCount(std::string_view stored) noexcept
{
    const std::string_view value = untilZero(stored);
    if (!readsAsUtf8(value))
        return value.size();
    std::size_t n = 0;
    for (char ch : value)
        n += isContinuationByte(static_cast<unsigned char>(ch)) ? 0 : 1;
    return n;
}

PreparedText::PreparedText(std::string_view stored, const Collation& collation)
    : collation_(&collation),
      firstDifference_(&collation.firstDifference()),
      bytes_(untilZero(stored)),
      plainAscii_(isPlainAscii(bytes_)),
      chars_(Collation::characterCount(bytes_)),
      utf16_(Utf16Form(bytes_, kAll, cp1251Table()).text())
{
}

int PreparedText::compareWith(std::string_view other, bool partial) const
{
    // Run for every entry a search passes.
    const auto [length, plain] = scanStored(other);
    other = other.substr(0, length);
    const std::size_t firstChars = partial ? chars_ : kAll;
    if (plainAscii_ && plain) {
        other = other.substr(0, firstChars);
        if (const std::optional<int> quick = firstDifference_->order(std::string_view(bytes_), other))
            return *quick;
        return collation_->compareAscii(bytes_, other);
    }
    // This value is never cut: a partial comparison takes as many characters as it has.
    std::size_t none = 0;
    const bool cp1251 = !plain && !decodeUtf8(other, 0, nullptr, none);
    if (cp1251) {
        // A character per byte, compared without making its UTF-16 form first.
        if (const std::optional<int> quick = firstDifference_->order(std::u16string_view(utf16_),
                                                                     other.substr(0, firstChars), cp1251Table()))
            return *quick;
    }
    const Utf16Form y(other, firstChars, cp1251Table());
    if (!cp1251) {
        if (const std::optional<int> quick = firstDifference_->order(std::u16string_view(utf16_), y.text()))
            return *quick;
    }
    return collation_->compareUtf16(utf16_, y.text());
}

} // namespace engine
