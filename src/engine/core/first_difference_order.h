#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

struct UCollator;
struct USet;

namespace engine {

// Orders two texts by their first difference alone where a collator's own data show that
// nothing else can decide: both characters there have one collation element of their own,
// with different primary weights, and neither they nor the characters right after them take
// part in a contraction or a prefix rule. The primary level is compared before any other and
// the texts agree up to that point, so those two weights settle the order. Elsewhere (equal
// primaries, one text a prefix of the other, characters beyond the table) the collator has to
// be asked. The table covers U+0000..U+04FF: ASCII, Latin-1, Latin Extended and Cyrillic,
// that is all Windows-1251 text but a few signs.
//
// Immutable after construction. Building it asks the collator about every character of the
// table and walks all its contractions: some milliseconds, so it is made on first use.
class FirstDifferenceOrder {
public:
    // Reads what it needs from `collator`, set up as it will be used. Should ICU fail to
    // answer, nothing is decisive and every order is left to the collator.
    explicit FirstDifferenceOrder(const UCollator* collator);
    ~FirstDifferenceOrder();
    FirstDifferenceOrder(const FirstDifferenceOrder&) = delete;
    FirstDifferenceOrder& operator=(const FirstDifferenceOrder&) = delete;

    // -1 or 1 as `a` sorts before or after `b` when their first difference decides it, else
    // nullopt. Plain ASCII texts as bytes, others as UTF-16.
    std::optional<int> order(std::string_view a, std::string_view b) const noexcept;
    std::optional<int> order(std::u16string_view a, std::u16string_view b) const noexcept;
    // The same with `b` Windows-1251 bytes, each read as its unit in `cp1251`.
    std::optional<int> order(std::u16string_view a, std::string_view b,
                             const std::array<char16_t, 256>& cp1251) const noexcept;

private:
    static constexpr char32_t kLimit = 0x500;

    // `A` and `B` give size() and the code unit at an index as char32_t.
    template <class A, class B>
    std::optional<int> orderOf(const A& a, const B& b) const noexcept;
    // True when `unit` may continue a contraction or follow a prefix (any unit the table
    // does not cover counts as such).
    bool mayJoin(char32_t unit) const noexcept { return unit >= kLimit || joins_[unit]; }

    std::vector<std::uint16_t> rank_;   // order of the primary weight; 0 = not decisive
    std::vector<bool> joins_;           // takes part in a contraction other than as its first character
};

} // namespace engine
