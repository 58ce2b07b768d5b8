#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

struct UCollator;

namespace engine {

class FirstDifferenceOrder;

// Whether a text column tells capitals from small letters.
enum class CaseRule { Sensitive, Insensitive };

// Order of text keys: ICU's Bulgarian collation ("bg"), opened with the same fixed attributes on
// every machine, whatever the user's locale, so an index built anywhere is ordered right
// everywhere. Cyrillic sorts before Latin; punctuation and spaces count (non-ignorable), so
// "co-op" and "coop" differ; a case-sensitive collation compares to the third level (small
// before capital, "дом" < "Дом" < "дома"), a case-insensitive one to the second (case ignored,
// accents still count: "Дом" = "дом", "café" ≠ "cafe").
//
// Narrow values are stored 8-bit text (STRING and BYTES values), each read by the text rule:
// valid UTF-8 that is not plain ASCII as UTF-8, anything else as Windows-1251, so the same word
// in either form compares equal. Wide values are UTF-16. A value ends at its first zero unit,
// so a fixed-size key buffer may be passed whole. Plain ASCII values go to the collator as they
// are; others are compared in UTF-16 made in a buffer on the stack, so nothing is allocated
// unless such a value is longer than 256 bytes.
//
// Immutable after construction: one collation serves any number of threads.
class PreparedText;

class Collation {
public:
    // Opens the collator. Throws std::runtime_error when ICU has no Bulgarian collation.
    explicit Collation(CaseRule rule);
    ~Collation();
    Collation(const Collation&) = delete;
    Collation& operator=(const Collation&) = delete;

    // The process's shared collation of `rule`, opened on first use.
    static const Collation& of(CaseRule rule);

    CaseRule caseRule() const noexcept { return rule_; }

    // Returns -1, 0 or 1 as stored text `a` sorts before, with or after `b`. The second form
    // compares only the first `firstChars` characters of each (all of a shorter value): the
    // partial-key comparison, with `firstChars` the characterCount of the search value.
    // Throws std::runtime_error, "Unknown return code: %d", if the collator reports a failure.
    int compare(std::string_view a, std::string_view b) const;
    int compare(std::string_view a, std::string_view b, std::size_t firstChars) const;

    // The same for wide (UTF-16) values; characters are UTF-16 units.
    int compareWide(std::u16string_view a, std::u16string_view b) const noexcept;
    int compareWide(std::u16string_view a, std::u16string_view b, std::size_t firstChars) const noexcept;

    // Returns how many characters the stored 8-bit value holds, up to its first zero byte: its
    // bytes when read as Windows-1251, its code points when read as UTF-8.
    static std::size_t characterCount(std::string_view stored) noexcept;

private:
    friend class PreparedText;

    // Compares whole UTF-16 values that hold no zero unit.
    int compareUtf16(std::u16string_view a, std::u16string_view b) const noexcept;
    // Compares plain ASCII values as they are. Throws as compare().
    int compareAscii(std::string_view a, std::string_view b) const;
    // Spares the collator most calls from PreparedText; made at the first one.
    const FirstDifferenceOrder& firstDifference() const;

    struct CloseCollator {
        void operator()(UCollator* c) const noexcept;
    };

    CaseRule rule_;
    std::unique_ptr<UCollator, CloseCollator> collator_;
    mutable std::once_flag firstDifferenceMade_;
    mutable std::unique_ptr<FirstDifferenceOrder> firstDifference_;
};

// A stored 8-bit value made ready to be compared with many others, as the value a tree search
// looks for is: cut at its first zero and read by the text rule once, so that each comparison
// reads only the other value.
class PreparedText {
public:
    // `stored` ordered by `collation`, which must outlive this object.
    PreparedText(std::string_view stored, const Collation& collation);

    // Returns -1, 0 or 1 as this value sorts before, with or after the stored 8-bit value
    // `other`, as Collation::compare does; with `partial`, `other` compares over as many
    // characters as this value has (the partial-key comparison). Throws as Collation::compare.
    int compareWith(std::string_view other, bool partial) const;

private:
    const Collation* collation_;
    const FirstDifferenceOrder* firstDifference_;
    std::string bytes_;      // up to the first zero
    bool plainAscii_;
    std::size_t chars_;      // Collation::characterCount
    std::u16string utf16_;   // the whole value, read by the text rule
};

} // namespace engine
