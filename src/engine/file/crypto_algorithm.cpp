/*
 * Maps stored one-byte cipher codes to CryptoAlgorithm values and to the engine's names, kept in
 * kNames in enum order so a code indexes its name.
 */
#include "engine/file/crypto_algorithm.h"

#include <array>

namespace engine {

namespace {

constexpr std::array<std::string_view, kCryptoAlgorithmCount> kNames = {
    "Rijndael_128", "Rijndael_256", "DES_Single",  "DES_Triple",
    "Blowfish",     "Twofish_128",  "Twofish_256", "Square",
};

} // namespace

std::optional<CryptoAlgorithm> cryptoAlgorithmFromCode(std::uint8_t code) noexcept
{
    // Codes 0..7 map directly by value; 8 and above are rejected.
    if (code >= kCryptoAlgorithmCount)
        return std::nullopt;
    return static_cast<CryptoAlgorithm>(code);
}

std::string_view cryptoAlgorithmName(CryptoAlgorithm algorithm) noexcept
{
    const auto code = static_cast<std::size_t>(algorithm);
    // A value outside the table, for example one made by a cast, yields an empty name instead of
    // reading past kNames.
    return code < kNames.size() ? kNames[code] : std::string_view{};
}

} // namespace engine
