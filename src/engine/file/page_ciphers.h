#pragma once

#include "engine/file/crypto_algorithm.h"
#include "engine/file/page_cipher.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace engine {

// The ciphers of one database password, one per algorithm, all keyed at construction. Pages
// name the algorithm they were written with, which need not be the database's, so reading
// needs them all at hand; holding them set up spares a key set-up per page. Immutable after
// construction.
class PageCiphers {
public:
    // Keys all eight algorithms from `password` (UTF-8 text in memory).
    explicit PageCiphers(std::string_view password);

    // Returns the cipher of `algorithm`.
    const PageCipher& operator[](CryptoAlgorithm algorithm) const noexcept;

    // Returns the cipher of a stored algorithm code, nullptr for an unknown code.
    const PageCipher* find(std::uint8_t code) const noexcept;

private:
    std::array<std::optional<PageCipher>, kCryptoAlgorithmCount> ciphers_;
};

} // namespace engine
