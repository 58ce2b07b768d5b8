#pragma once

#include "engine/file/crypto_algorithm.h"

#include <cstddef>
#include <span>
#include <string_view>

namespace engine {

// The encryption fields of the 280-byte password check block that follows the database header:
// the algorithm code at +2 (uint8), 256 bytes of check data at +4 (random bytes, stored
// encrypted) and at +260 the CRC of the plain check data (uint32). The other bytes of the block
// (its size at +0) belong to the file container and are not touched here.
struct PasswordCheckBlock {
    static constexpr std::size_t kAlgorithmOffset = 2;
    static constexpr std::size_t kDataOffset = 4;
    static constexpr std::size_t kDataSize = 256;
    static constexpr std::size_t kCrcOffset = 260;
    static constexpr std::size_t kMinSize = 264;   // the fields above end here
};

// For a new encrypted file: writes `algorithm`, 256 fresh random check bytes (each 0..254)
// enciphered with the key of `password`, and the CRC of the plain bytes into `block`.
// Throws std::invalid_argument when `block` is shorter than PasswordCheckBlock::kMinSize.
void setUpPasswordCheck(std::span<std::byte> block, CryptoAlgorithm algorithm,
                        std::string_view password);

// On opening an encrypted file: deciphers a copy of the check data of `block` with the block's
// algorithm keyed from `password` and compares its CRC with the stored one. Returns the block's
// algorithm, the one the database then uses. Throws EngineError(30445, "Cannot open database -
// incorrect password") when the CRC differs, when the block names no known algorithm and for
// an empty password (an encrypted file always has a password). Throws std::invalid_argument
// when `block` is shorter than PasswordCheckBlock::kMinSize.
CryptoAlgorithm checkPassword(std::span<const std::byte> block, std::string_view password);

} // namespace engine
