#pragma once

#include <cstdint>

namespace engine {

// Where the allocation-map pages of a file lie, derived from its page data size D and pages per
// extent E: a PFS page maps P = 8·D pages (one bit each) and sits at k·P; an EAM page maps
// X = 4·D extents (two bits each), S = X·E pages, and sits at i·S, or at i·S + 1 when i·S is
// a PFS position. All arithmetic is 64-bit.
struct MapGeometry {
    std::int64_t dataSize;         // D
    std::int64_t pagesPerExtent;   // E

    constexpr std::int64_t pagesPerPfs() const { return dataSize * 8; }                  // P
    constexpr std::int64_t extentsPerEam() const { return dataSize * 4; }                // X
    constexpr std::int64_t pagesPerEam() const { return extentsPerEam() * pagesPerExtent; }   // S

    constexpr bool isMapPage(std::int64_t page) const
    {
        const std::int64_t p = pagesPerPfs();
        const std::int64_t s = pagesPerEam();
        if (pagesPerExtent % 2 == 0) {
            // S is then a multiple of P: every EAM position is a PFS one, so EAM pages sit at
            // i·S + 1, and one division settles almost every page (this runs on every page read).
            const std::int64_t q = page % p;
            return q == 0 || (q == 1 && (page - 1) % s == 0);
        }
        return page % p == 0 || page % s == 0 || ((page - 1) % p == 0 && (page - 1) % s == 0);
    }
    // Number of the PFS page that maps `page`.
    constexpr std::int64_t pfsPageOf(std::int64_t page) const
    {
        return page / pagesPerPfs() * pagesPerPfs();
    }
    // Number of EAM page `index`.
    constexpr std::int64_t eamPage(std::int64_t index) const
    {
        const std::int64_t at = index * pagesPerEam();
        return at % pagesPerPfs() == 0 ? at + 1 : at;
    }
};

} // namespace engine
