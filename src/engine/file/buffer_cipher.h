#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace engine {

// What the page I/O needs from page encryption: ciphering a buffer in place with an algorithm
// code and the password the key is made from. The page cipher module provides the
// implementation; DiskPageManager calls it only for files created with a password (the data
// area of each page and the password check block), never for allocation-map pages.
class BufferCipher {
public:
    virtual ~BufferCipher() = default;

    // Enciphers / deciphers `buffer` in place with cipher `algorithm` keyed from `password`
    // (the text as the caller gave it). False when the cipher cannot be set up, e.g. for an
    // unknown algorithm code.
    virtual bool encryptBuffer(std::uint8_t algorithm, std::string_view password,
                               std::span<std::byte> buffer) const = 0;
    virtual bool decryptBuffer(std::uint8_t algorithm, std::string_view password,
                               std::span<std::byte> buffer) const = 0;
};

} // namespace engine
