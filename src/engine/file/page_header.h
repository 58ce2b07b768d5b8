#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/file/page_no.h"

namespace engine {

// Version stamped into freed pages and into pages that could not be read.
inline constexpr std::int32_t kFreedPageVersion = 0x7FFFFFFF;

// The 40 bytes at the start of every page. Single fields are also reached through the offsets
// (Page's accessors, the page-part I/O of the page manager).
struct PageHeader {
    static constexpr std::size_t kSize = 40;
    static constexpr std::size_t kVersionOffset = 4;
    static constexpr std::size_t kTypeOffset = 8;
    static constexpr std::size_t kNextPageOffset = 10;
    static constexpr std::size_t kDataCrcOffset = 14;
    static constexpr std::size_t kCryptoAlgorithmOffset = 20;
    static constexpr std::size_t kTableIdOffset = 22;

    std::array<std::byte, 4> signature{std::byte{'A'}, std::byte{'B'}, std::byte{'S'},
                                       std::byte{'P'}};   // +0 "ABSP"
    std::int32_t version = 0;                              // +4
    std::uint16_t type = 0;                                // +8
    PageNo nextPageNo = kNoPage;                           // +10
    std::uint32_t dataCrc = 0;                             // +14, encrypted pages only
    std::uint8_t cryptoAlgorithm = 0;                      // +20 (+18, +19, +21 reserved 0)
    std::int32_t tableId = -1;                             // +22, record pages only
                                                           // +26 int32 −1, +30 int16 0, +32 8 × 0

    // True when the page starts with "ABSP" (a page that was never written has zeros there).
    bool hasSignature() const;

    static PageHeader read(std::span<const std::byte, kSize> b);
    void write(std::span<std::byte, kSize> b) const;
};

} // namespace engine
