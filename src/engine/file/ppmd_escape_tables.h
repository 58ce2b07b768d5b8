#pragma once

#include <array>
#include <cstdint>

namespace engine {

// The adaptive estimators of PPMd variant G that sit beside the context tree: the probabilities
// of contexts with a single symbol (128 counts × 16 situations) and the escape estimates for
// contexts coded after an escape (SEE: 43 × 8). Each entry learns from the outcomes it is told.
class PpmdEscapeTables {
public:
    static constexpr int kBinScale = 1 << 14;   // probabilities of single-symbol contexts

    // One SEE cell: a running sum whose mean estimates the escape count.
    struct See {
        std::uint16_t summ;
        std::uint8_t shift;
        std::uint8_t count;

        // Returns the current estimate, cut to 10 bits and at least 1, and lets the sum decay
        // by it.
        std::uint32_t takeMean()
        {
            const std::uint32_t r = summ >> shift;
            summ = static_cast<std::uint16_t>(summ - r);
            return (r & 0x3FF) + ((r & 0x3FF) == 0);
        }
        // Records that a symbol was found after the estimate was used.
        void recordHit()
        {
            if (shift < kPeriodBits && --count == 0) {
                summ = static_cast<std::uint16_t>(summ * 2);
                count = static_cast<std::uint8_t>(3 << shift++);
            }
        }
        // Records an escape that was coded with total `total`.
        void recordEscape(std::uint32_t total) { summ = static_cast<std::uint16_t>(summ + total); }
    };

    PpmdEscapeTables() { reset(); }

    // Back to the initial estimates.
    void reset();

    // The probability cell of a single-symbol context whose symbol has count `freq` (1..128),
    // whose suffix context has `suffixSymbols` symbols, after a previous symbol that was
    // (`prevSuccess`) or was not found at once.
    std::uint16_t& binary(int freq, int suffixSymbols, int prevSuccess)
    {
        return bin_[freq - 1][2 * kSuffixLevel[suffixSymbols] + prevSuccess];
    }

    // The SEE cell for a context of `symbols` symbols, `masked` of them masked, with count sum
    // `summFreq`, whose suffix has `suffixSymbols` symbols.
    See& see(int symbols, int masked, int summFreq, int suffixSymbols)
    {
        const int diff = symbols - masked;
        const int col = (diff < suffixSymbols - symbols) + 2 * (summFreq < 11 * symbols) +
                        4 * (masked > diff);
        return see_[kDiffRow[diff]][col];
    }

    // Moves a binary probability towards "found" or "escaped".
    static void binaryHit(std::uint16_t& p) { p = static_cast<std::uint16_t>(p + kInterval - mean(p)); }
    static void binaryEscape(std::uint16_t& p) { p = static_cast<std::uint16_t>(p - mean(p)); }

private:
    static constexpr int kIntBits = 7;
    static constexpr int kPeriodBits = 7;
    static constexpr int kInterval = 1 << kIntBits;
    static constexpr int kSeeRows = 43;

    static int mean(std::uint16_t p) { return (p + (1 << (kPeriodBits - 2))) >> kPeriodBits; }

    // Level of a suffix size (0..7) for single-symbol contexts, and SEE row by the number of
    // unmasked symbols.
    static const std::array<std::uint8_t, 257> kSuffixLevel;
    static const std::array<std::uint8_t, 257> kDiffRow;

    std::array<std::array<std::uint16_t, 16>, 128> bin_;
    std::array<std::array<See, 8>, kSeeRows> see_;
};

} // namespace engine
