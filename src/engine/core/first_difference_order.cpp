/*
 * Builds, once per collator, a rank table for U+0000..U+04FF and answers whether the first
 * differing code unit of two texts settles their order. The constructor takes the joining
 * characters from joiningCharacters and the primary weight bytes of every other character from
 * singlePrimary, then numbers the distinct weights. The order overloads wrap their texts in small
 * unit adapters for orderOf, which reads only rank_ and joins_.
 */
#include "engine/core/first_difference_order.h"

#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <unicode/uset.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace engine {

namespace {

// Closes the contraction set on every path, including when check throws.
struct CloseSet {
    void operator()(USet* s) const noexcept { uset_close(s); }
};

void check(UErrorCode status, const char* what)
{
    if (U_FAILURE(status))
        throw std::runtime_error(std::string(what) + ": " + u_errorName(status));
}

// Marks every character a contraction (or prefix rule) of the collator has after its first.
std::vector<bool> joiningCharacters(const UCollator* collator, char32_t limit)
{
    std::vector<bool> joins(limit, false);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<USet, CloseSet> contractions(uset_openEmpty());
    // The true argument adds prefix-rule strings to the set along with the contractions;
    // expansions are not requested.
    ucol_getContractionsAndExpansions(collator, contractions.get(), nullptr, true, &status);
    check(status, "Cannot read the collation's contractions");
    // Each item's text must fit in 64 UTF-16 units; a longer one throws below and leaves every
    // order to the collator.
    std::array<UChar, 64> text{};
    for (int32_t item = 0, n = uset_getItemCount(contractions.get()); item < n; ++item) {
        UChar32 start = 0;
        UChar32 end = 0;
        status = U_ZERO_ERROR;
        const int32_t length = uset_getItem(contractions.get(), item, &start, &end, text.data(),
                                            static_cast<int32_t>(text.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR || length < 0)
            throw std::runtime_error("Cannot read the collation's contractions");
        check(status, "Cannot read the collation's contractions");
        if (length == 0) {   // a range of single characters: taken as joining, to be safe
            for (UChar32 c = start; c <= end && c < static_cast<UChar32>(limit); ++c)
                joins[static_cast<std::size_t>(c)] = true;
            continue;
        }
        int32_t at = 0;
        UChar32 c = 0;
        // Only characters after the first are marked, since only they can join what precedes them;
        // the first may still be ranked on its own.
        U16_NEXT(text.data(), at, length, c);   // the first character may start anything
        while (at < length) {
            U16_NEXT(text.data(), at, length, c);
            if (c >= 0 && c < static_cast<UChar32>(limit))
                joins[static_cast<std::size_t>(c)] = true;
        }
    }
    return joins;
}

// The primary weight bytes of `c` when it has exactly one collation element with a primary
// weight, else an empty string.
std::string singlePrimary(const UCollator* collator, UChar c)
{
    UErrorCode status = U_ZERO_ERROR;
    // A single UTF-16 unit is passed, which covers every character below kLimit.
    UCollationElements* elements = ucol_openElements(collator, &c, 1, &status);
    check(status, "Cannot read the collation elements");
    int count = 0;
    bool primary = false;
    for (int32_t order = ucol_next(elements, &status); order != UCOL_NULLORDER && U_SUCCESS(status);
         order = ucol_next(elements, &status)) {
        ++count;
        primary = ucol_primaryOrder(order) != 0;
    }
    ucol_closeElements(elements);
    check(status, "Cannot read the collation elements");
    if (count != 1 || !primary)
        return {};
    std::array<std::uint8_t, 64> key{};
    // The sort key's length is returned even when the key does not fit, so keys over 64 bytes
    // count as not decisive.
    const int32_t length = ucol_getSortKey(collator, &c, 1, key.data(), static_cast<int32_t>(key.size()));
    if (length <= 0 || length > static_cast<int32_t>(key.size()))
        return {};
    // Sort keys start with the primary weights and 01 ends that level.
    const auto levelEnd = std::find(key.begin(), key.begin() + length, std::uint8_t{1});
    return std::string(key.begin(), levelEnd);
}

} // namespace

FirstDifferenceOrder::FirstDifferenceOrder(const UCollator* collator) : rank_(kLimit, 0), joins_(kLimit, true)
{
    try {
        std::vector<bool> joins = joiningCharacters(collator, kLimit);
        std::map<std::string, std::vector<char32_t>> byPrimary;
        // U+0000 and every joining character keep rank 0.
        for (char32_t c = 1; c < kLimit; ++c) {
            if (joins[c])
                continue;
            std::string primary = singlePrimary(collator, static_cast<UChar>(c));
            if (!primary.empty())
                byPrimary[std::move(primary)].push_back(c);
        }
        // The map visits primary weight byte strings in ascending byte order, the order in which
        // the collator compares them, so ranks follow primary order. Equal primaries share a rank,
        // and counting from 1 leaves 0 for not decisive.
        std::uint16_t rank = 0;
        for (const auto& [primary, characters] : byPrimary) {
            ++rank;
            for (const char32_t c : characters)
                rank_[c] = rank;
        }
        joins_ = std::move(joins);
    } catch (const std::runtime_error&) {
        // Ranks return to 0 and joins_ keeps its all-true start, so the table decides no order.
        rank_.assign(kLimit, 0);
    }
}

FirstDifferenceOrder::~FirstDifferenceOrder() = default;

namespace {

// Code units of a text as char32_t.
template <class Unit>
struct Units {
    std::basic_string_view<Unit> text;
    std::size_t size() const { return text.size(); }
    char32_t operator[](std::size_t i) const
    {
        // Casting through the unsigned unit type keeps bytes 0x80..0xFF from sign-extending, so a
        // char text's bytes read as U+0000..U+00FF.
        return static_cast<char32_t>(static_cast<std::make_unsigned_t<Unit>>(text[i]));
    }
};

// Windows-1251 bytes read as their UTF-16 units.
struct Cp1251Units {
    std::string_view bytes;
    const std::array<char16_t, 256>& table;
    std::size_t size() const { return bytes.size(); }
    char32_t operator[](std::size_t i) const { return table[static_cast<unsigned char>(bytes[i])]; }
};

} // namespace

template <class A, class B>
std::optional<int> FirstDifferenceOrder::orderOf(const A& a, const B& b) const noexcept
{
    const std::size_t n = std::min(a.size(), b.size());
    std::size_t i = 0;
    while (i < n && a[i] == b[i])
        ++i;
    // No unit differs: the texts are equal or one is a prefix of the other, which is left to the
    // collator.
    if (i == n)
        return std::nullopt;
    const char32_t x = a[i];
    const char32_t y = b[i];
    // Units past the table, surrogate halves among them, are left to the collator.
    if (x >= kLimit || y >= kLimit)
        return std::nullopt;
    const std::uint16_t rx = rank_[x];
    const std::uint16_t ry = rank_[y];
    if (rx == 0 || ry == 0 || rx == ry)
        return std::nullopt;
    // A following unit that may join could form a contraction with the differing character, whose
    // own weight would then not apply. A differing character that joins what precedes it already
    // has rank 0.
    if ((i + 1 < a.size() && mayJoin(a[i + 1])) || (i + 1 < b.size() && mayJoin(b[i + 1])))
        return std::nullopt;
    return rx < ry ? -1 : 1;
}

std::optional<int> FirstDifferenceOrder::order(std::string_view a, std::string_view b) const noexcept
{
    return orderOf(Units<char>{a}, Units<char>{b});
}

std::optional<int> FirstDifferenceOrder::order(std::u16string_view a, std::u16string_view b) const noexcept
{
    return orderOf(Units<char16_t>{a}, Units<char16_t>{b});
}

std::optional<int> FirstDifferenceOrder::order(std::u16string_view a, std::string_view b,
                                               const std::array<char16_t, 256>& cp1251) const noexcept
{
    return orderOf(Units<char16_t>{a}, Cp1251Units{b, cp1251});
}

} // namespace engine
