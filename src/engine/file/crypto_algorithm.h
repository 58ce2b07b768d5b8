#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace engine {

// Encryption algorithm codes as stored (one byte, in the password check block and in the
// header of every encrypted page).
enum class CryptoAlgorithm : std::uint8_t {
    Rijndael128 = 0,   // AES, 16-byte blocks, key: RIPEMD-128 of the password
    Rijndael256 = 1,   // AES, 16-byte blocks, key: RIPEMD-256 of the password
    DesSingle = 2,     // DES, 8-byte blocks, key: first 8 bytes of RIPEMD-128
    DesTriple = 3,     // triple DES over 24-byte blocks (Cipher3TDES), key: RIPEMD-128
    Blowfish = 4,      // 8-byte blocks, key: RIPEMD-256
    Twofish128 = 5,    // 16-byte blocks, key: RIPEMD-128
    Twofish256 = 6,    // 16-byte blocks, key: RIPEMD-256
    Square = 7,        // 16-byte blocks, key: RIPEMD-128
};

inline constexpr int kCryptoAlgorithmCount = 8;

// Returns the algorithm of a stored code, nullopt for a code above 7.
std::optional<CryptoAlgorithm> cryptoAlgorithmFromCode(std::uint8_t code) noexcept;

// Returns the engine's name of an algorithm ("Rijndael_128", "DES_Triple" ...).
std::string_view cryptoAlgorithmName(CryptoAlgorithm algorithm) noexcept;

} // namespace engine
