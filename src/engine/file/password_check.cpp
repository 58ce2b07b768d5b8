/*
 * Sets up and verifies the password check block of an encrypted database. Setup fills the check
 * data with random bytes, records the algorithm and the CRC of the plain bytes, then enciphers the
 * data in place. Opening deciphers a copy with the given password and accepts the password only
 * when the CRC matches.
 */
#include "engine/file/password_check.h"

#include "engine/core/byte_order.h"
#include "engine/core/crc32.h"
#include "engine/core/engine_error.h"
#include "engine/file/page_cipher.h"

#include <array>
#include <random>
#include <stdexcept>

namespace engine {

namespace {

// Every rejection in checkPassword uses this code, so an unknown algorithm, an empty password and
// a wrong password look the same to the caller.
constexpr std::int32_t kIncorrectPassword = 30445;

void requireBlockSize(std::size_t size)
{
    if (size < PasswordCheckBlock::kMinSize)
        throw std::invalid_argument("password check block too short");
}

} // namespace

void setUpPasswordCheck(std::span<std::byte> block, CryptoAlgorithm algorithm,
                        std::string_view password)
{
    // The size is checked before any field is touched, so every offset used below lies inside the
    // block.
    requireBlockSize(block.size());
    const auto data = block.subspan(PasswordCheckBlock::kDataOffset, PasswordCheckBlock::kDataSize);
    std::random_device source;
    std::uniform_int_distribution<int> byteValue(0, 254);
    for (std::byte& b : data)
        b = static_cast<std::byte>(byteValue(source));

    writeLe<std::uint8_t>(block, PasswordCheckBlock::kAlgorithmOffset,
                          static_cast<std::uint8_t>(algorithm));
    // The CRC is taken before encrypt runs, so it covers the plain bytes that checkPassword
    // recomputes after deciphering.
    writeLe<std::uint32_t>(block, PasswordCheckBlock::kCrcOffset, calcCrc32(data));
    PageCipher(algorithm, password).encrypt(data);
}

CryptoAlgorithm checkPassword(std::span<const std::byte> block, std::string_view password)
{
    requireBlockSize(block.size());
    const auto algorithm =
        cryptoAlgorithmFromCode(readLe<std::uint8_t>(block, PasswordCheckBlock::kAlgorithmOffset));
    if (!algorithm || password.empty())
        throw EngineError(kIncorrectPassword, "Cannot open database - incorrect password");

    // Deciphering a local copy leaves the stored, enciphered bytes of the const block unchanged.
    std::array<std::byte, PasswordCheckBlock::kDataSize> data;
    const auto stored = block.subspan(PasswordCheckBlock::kDataOffset, data.size());
    std::copy(stored.begin(), stored.end(), data.begin());
    PageCipher(*algorithm, password).decrypt(data);
    if (calcCrc32(data) != readLe<std::uint32_t>(block, PasswordCheckBlock::kCrcOffset))
        throw EngineError(kIncorrectPassword, "Cannot open database - incorrect password");
    return *algorithm;
}

} // namespace engine
