#pragma once

#include "engine/file/block_cipher.h"
#include "engine/file/crypto_algorithm.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace engine {

// The encryption of stored buffers (page data areas, the password check data): one algorithm
// keyed from one password, applied in place with the file format's chaining of blocks.
//
// Key: the password as stored text (its 8-bit bytes by the text rule, no terminator) hashed with
// RIPEMD-128 or RIPEMD-256 as the algorithm asks; the first bytes of the digest are the key (16
// for Rijndael_128, Twofish_128, Square; 32 for Rijndael_256, Twofish_256, Blowfish; 8 for
// DES_Single; 16 followed by 8 zero bytes for DES_Triple).
//
// Chaining, with the feedback register F starting as a block of 0xFF bytes for every buffer:
// each whole block P becomes C = E(P xor F), then F = C xor F. A tail of r bytes shorter than a
// block becomes P xor the first r bytes of E(F). So any length works, and a 4056-byte page data
// area ends in an 8-byte tail with 16-byte blocks and in none with 24-byte blocks.
//
// The key schedule is set up once per object; each call starts the chaining afresh, so calls are
// independent and a const object may serve several threads.
class PageCipher {
public:
    // Keys `algorithm` from `password` (UTF-8 text in memory).
    PageCipher(CryptoAlgorithm algorithm, std::string_view password);

    CryptoAlgorithm algorithm() const noexcept { return algorithm_; }
    std::size_t blockSize() const noexcept { return cipher_->blockSize(); }

    // Enciphers / deciphers `data` in place; any length, including 0.
    void encrypt(std::span<std::byte> data) const noexcept;
    void decrypt(std::span<std::byte> data) const noexcept;

    // Returns the key bytes `algorithm` gets from `password`, as described above.
    static std::vector<std::byte> deriveKey(CryptoAlgorithm algorithm, std::string_view password);

private:
    CryptoAlgorithm algorithm_;
    std::unique_ptr<const BlockCipher> cipher_;
};

// The buffer operations of the file format: a fresh cipher of algorithm code `algorithm` keyed
// from `password` enciphers / deciphers `buffer` in place. Return false, leaving the buffer as
// it was, when `algorithm` is no known code.
bool encryptBuffer(std::uint8_t algorithm, std::string_view password, std::span<std::byte> buffer);
bool decryptBuffer(std::uint8_t algorithm, std::string_view password, std::span<std::byte> buffer);

} // namespace engine
