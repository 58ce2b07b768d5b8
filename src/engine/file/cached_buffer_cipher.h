#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "engine/file/buffer_cipher.h"
#include "engine/file/crypto_algorithm.h"
#include "engine/file/page_cipher.h"

namespace engine {

// The page ciphers behind the page I/O of encrypted database files. Setting up a key schedule
// costs far more than ciphering one page, so each algorithm is keyed once for the password in
// use and kept; a call with another password drops them and keys afresh (a database uses one
// password at a time). Safe to call from several threads.
class CachedBufferCipher : public BufferCipher {
public:
    // Cipher `buffer` in place with `algorithm` (0..7) keyed from `password` (UTF-8 text in
    // memory; its 8-bit form is hashed). False for an unknown algorithm code or a key the
    // cipher refuses.
    bool encryptBuffer(std::uint8_t algorithm, std::string_view password,
                       std::span<std::byte> buffer) const override;
    bool decryptBuffer(std::uint8_t algorithm, std::string_view password,
                       std::span<std::byte> buffer) const override;

private:
    // The keyed cipher of `algorithm` for `password`, nullptr when it cannot be had.
    std::shared_ptr<const PageCipher> cipherFor(std::uint8_t algorithm, std::string_view password) const;

    mutable std::mutex mutex_;
    mutable std::string password_;
    mutable std::array<std::shared_ptr<const PageCipher>, kCryptoAlgorithmCount> ciphers_;
};

} // namespace engine
