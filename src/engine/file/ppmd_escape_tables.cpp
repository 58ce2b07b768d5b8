#include "engine/file/ppmd_escape_tables.h"

namespace engine {

namespace {

// Initial escape weight of a single-symbol context, by suffix level and previous success; the
// probability of the symbol starts at 1 − weight / (2 · (count + 1)).
constexpr std::uint16_t kInitBinEsc[8][2] = {
    {15581, 7999},  {22975, 18675}, {24570, 21828}, {25552, 23964},
    {25761, 23228}, {26162, 24657}, {26870, 21658}, {27594, 24657},
};

std::array<std::uint8_t, 257> makeSuffixLevels()
{
    // Single-symbol contexts are told apart by the size of their suffix: 1..6 each on their
    // own, 7..255 together, and the full order-0 table.
    std::array<std::uint8_t, 257> level{};
    for (int n = 0; n <= 256; ++n)
        level[n] = static_cast<std::uint8_t>(n <= 1 ? 0 : n <= 6 ? n - 1 : n < 256 ? 6 : 7);
    return level;
}

std::array<std::uint8_t, 257> makeDiffRows(int rows)
{
    // SEE rows by the number of unmasked symbols: four rows of one, four of two, then rows of
    // four, up to the last row.
    std::array<std::uint8_t, 257> row{};
    int r = 0;
    int left = 1;
    int width = 1;
    int widthRows = 0;
    for (int d = 0; d <= 256; ++d) {
        row[d] = static_cast<std::uint8_t>(r < rows ? r : rows - 1);
        if (d == 0)
            continue;
        if (--left == 0) {
            ++r;
            if (++widthRows == 4 && width < 4) {
                width *= 2;
                widthRows = 0;
            }
            left = width;
        }
    }
    return row;
}

} // namespace

const std::array<std::uint8_t, 257> PpmdEscapeTables::kSuffixLevel = makeSuffixLevels();
const std::array<std::uint8_t, 257> PpmdEscapeTables::kDiffRow = makeDiffRows(kSeeRows);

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
