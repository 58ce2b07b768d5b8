#include "engine/file/ppmd_escape_tables.h"

namespace engine {

namespace {

// Initial escape weight of a single-symbol context, by suffix level and previous success; the
// probability of the symbol starts at 1 − weight / (2 · (count + 1)).
constexpr std::uint16_t kInitBinEsc[8][2] = {
    {15581, 7999},  {22975, 18675}, {24570, 21829}, {25553, 23965},
    {25761, 23228}, {26162, 24657}, {26870, 21659}, {27594, 15024},
};

std::array<std::uint8_t, 257> makeSuffixLevels()
{
    // Single-symbol contexts are told apart by the size of their suffix: 1..6 each on their
    // own, 7..50 together, and 51 or more (the full order-0 table among them) together.
    std::array<std::uint8_t, 257> level{};
    for (int n = 0; n <= 256; ++n)
        level[n] = static_cast<std::uint8_t>(n <= 1 ? 0 : n <= 6 ? n - 1 : n < 51 ? 6 : 7);
    return level;
}

std::array<std::uint8_t, 257> makeDiffRows()
{
    // SEE rows by the number of unmasked symbols: one row each for 1..4, then rows of two up
    // to 12, of four up to 44 and of eight beyond, 43 rows in all.
    std::array<std::uint8_t, 257> row{};
    for (int d = 1; d <= 256; ++d) {
        const int i = d - 1;
        const int r = i < 4 ? i : i < 12 ? 4 + ((i - 4) >> 1) : i < 44 ? 8 + ((i - 12) >> 2) : 16 + ((i - 44) >> 3);
        row[d] = static_cast<std::uint8_t>(r);
    }
    return row;
}

} // namespace

const std::array<std::uint8_t, 257> PpmdEscapeTables::kSuffixLevel = makeSuffixLevels();
const std::array<std::uint8_t, 257> PpmdEscapeTables::kDiffRow = makeDiffRows();

void PpmdEscapeTables::reset()
{
    for (int i = 0; i < 128; ++i)
        for (int level = 0; level < 8; ++level)
            for (int ps = 0; ps < 2; ++ps)
                bin_[i][2 * level + ps] =
                    static_cast<std::uint16_t>(kBinScale - kInitBinEsc[level][ps] / (i + 2));
    for (int row = 0; row < kSeeRows; ++row)
        for (See& s : see_[row]) {
            s.shift = kPeriodBits - 4;
            s.summ = static_cast<std::uint16_t>((4 * row + 10) << s.shift);
            s.count = 3;
        }
}

} // namespace engine
