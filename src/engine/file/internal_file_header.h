#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace engine {

// The 10 bytes at the start of the data area of an internal file's first page. The file's own
// bytes follow them on that page and continue at data offset 0 of each further page of the
// chain (linked through NextPageNo), so a file of s bytes needs ceil((s + 10) ÷ D) pages,
// D being PageDataSize.
struct InternalFileHeader {
    static constexpr std::size_t kSize = 10;

    std::uint8_t headerLength = kSize;   // +0
    std::int32_t fileSize = 0;           // +1  bytes stored in the chain (after compression)
    std::int32_t uncompressedSize = 0;   // +5  size before compression; 0 in direct-access files
    std::uint8_t compAlg = 0;            // +9  compression algorithm of the stored bytes

    // Read / write the first 10 bytes of `b`. Throw 20237 "Invalid database format" when `b`
    // is shorter (a page too small to hold the header).
    static InternalFileHeader read(std::span<const std::byte> b);
    void write(std::span<std::byte> b) const;

    // Pages a file of `size` bytes occupies with `pageDataSize` bytes of data per page; a
    // negative size counts as 0.
    static std::int32_t pageCount(std::int64_t size, std::int32_t pageDataSize);
};

} // namespace engine
