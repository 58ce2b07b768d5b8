#pragma once

#include "engine/file/block_cipher.h"

#include <cryptopp/des.h>

#include <array>

namespace engine {

// Triple DES over 24-byte blocks (algorithm DES_Triple). The key is 24 bytes: K1, K2, K3 of 8
// bytes each. A block is three 8-byte DES blocks; one encryption runs all three through DES
// with K1, exchanges bytes 4-7 with bytes 8-11, runs all three through DES decryption with K2,
// exchanges bytes 4-7 with 8-11 again and runs all three through DES with K3. Decryption is the
// exact inverse. Stored files depend on this arrangement, so it must never change: in
// particular bytes 12-15 and 16-19 are never exchanged.
class Cipher3TDES final : public BlockCipher {
public:
    static constexpr std::size_t kBlockSize = 24;
    static constexpr std::size_t kKeySize = 24;

    // Sets up the six DES key schedules. Throws std::invalid_argument unless `key` is 24 bytes.
    explicit Cipher3TDES(std::span<const std::byte> key);

    std::size_t blockSize() const noexcept override { return kBlockSize; }
    void encryptBlock(std::span<const std::byte> in, std::span<std::byte> out) const noexcept override;
    void decryptBlock(std::span<const std::byte> in, std::span<std::byte> out) const noexcept override;

private:
    // Each pass: DES with one schedule over the three 8-byte parts of the block in place.
    using Pass = const CryptoPP::BlockTransformation*;
    static void run(std::span<std::byte> block, Pass first, Pass second, Pass third) noexcept;

    // Schedules in their order of use: encryption K1, decryption K2, encryption K3; and for
    // deciphering: decryption K3, encryption K2, decryption K1.
    CryptoPP::DES::Encryption k1Encrypt_, k2Encrypt_, k3Encrypt_;
    CryptoPP::DES::Decryption k1Decrypt_, k2Decrypt_, k3Decrypt_;
};

} // namespace engine
