/*
 * Builds a keyed BlockCipher for each CryptoAlgorithm. Crypto++ ciphers go through a template
 * adapter that keeps separate encryption and decryption schedules; triple DES goes through
 * Cipher3TDES. The base decryptBlocks deciphers whole blocks one at a time with decryptBlock. The
 * adapter overrides it so that Crypto++ gets the whole span in one call.
 */
#include "engine/file/block_cipher.h"

#include "engine/file/cipher_3tdes.h"

#include <cryptopp/blowfish.h>
#include <cryptopp/des.h>
#include <cryptopp/rijndael.h>
#include <cryptopp/square.h>
#include <cryptopp/twofish.h>

#include <stdexcept>

namespace engine {

namespace {

// A published block cipher of Crypto++ used block by block (its ECB form).
template <class Cipher>
class LibraryBlockCipher final : public BlockCipher {
public:
    explicit LibraryBlockCipher(std::span<const std::byte> key)
    {
        // The length is checked before SetKey, so a wrong key length surfaces as
        // std::invalid_argument and not as a library exception.
        if (!encrypt_.IsValidKeyLength(key.size()))
            throw std::invalid_argument("key length not accepted by the block cipher");
        const auto* k = reinterpret_cast<const CryptoPP::byte*>(key.data());
        encrypt_.SetKey(k, key.size());
        // Both schedules come from the same key bytes, so decryptBlock inverts encryptBlock.
        decrypt_.SetKey(k, key.size());
    }

    // Fixed by the library class: 8 for DES and Blowfish, 16 for Rijndael, Twofish and Square.
    std::size_t blockSize() const noexcept override { return Cipher::BLOCKSIZE; }

    void encryptBlock(std::span<const std::byte> in, std::span<std::byte> out) const noexcept override
    {
        encrypt_.ProcessBlock(reinterpret_cast<const CryptoPP::byte*>(in.data()),
                              reinterpret_cast<CryptoPP::byte*>(out.data()));
    }

    void decryptBlock(std::span<const std::byte> in, std::span<std::byte> out) const noexcept override
    {
        decrypt_.ProcessBlock(reinterpret_cast<const CryptoPP::byte*>(in.data()),
                              reinterpret_cast<CryptoPP::byte*>(out.data()));
    }

    void decryptBlocks(std::span<const std::byte> in, std::span<std::byte> out) const noexcept override
    {
        // With no XOR blocks this is plain block-by-block deciphering. BT_AllowParallel lets the
        // library work on several blocks at once, which is allowed because the blocks are
        // independent.
        decrypt_.AdvancedProcessBlocks(reinterpret_cast<const CryptoPP::byte*>(in.data()), nullptr,
                                       reinterpret_cast<CryptoPP::byte*>(out.data()), in.size(),
                                       CryptoPP::BlockTransformation::BT_AllowParallel);
    }

private:
    typename Cipher::Encryption encrypt_;
    typename Cipher::Decryption decrypt_;
};

} // namespace

void BlockCipher::decryptBlocks(std::span<const std::byte> in, std::span<std::byte> out) const noexcept
{
    const std::size_t b = blockSize();
    // Only whole blocks are deciphered. For example, 40 bytes with b = 16 deciphers bytes 0-31 and
    // leaves bytes 32-39 of out untouched.
    for (std::size_t at = 0; at + b <= in.size(); at += b)
        decryptBlock(in.subspan(at, b), out.subspan(at, b));
}

std::unique_ptr<BlockCipher> BlockCipher::create(CryptoAlgorithm algorithm,
                                                 std::span<const std::byte> key)
{
    switch (algorithm) {
    // Both Rijndael codes and both Twofish codes use one class each. Only the length of the key
    // passed in differs, and the block stays 16 bytes.
    case CryptoAlgorithm::Rijndael128:
    case CryptoAlgorithm::Rijndael256:
        return std::make_unique<LibraryBlockCipher<CryptoPP::Rijndael>>(key);
    case CryptoAlgorithm::DesSingle:
        return std::make_unique<LibraryBlockCipher<CryptoPP::DES>>(key);
    case CryptoAlgorithm::DesTriple:
        return std::make_unique<Cipher3TDES>(key);
    case CryptoAlgorithm::Blowfish:
        return std::make_unique<LibraryBlockCipher<CryptoPP::Blowfish>>(key);
    case CryptoAlgorithm::Twofish128:
    case CryptoAlgorithm::Twofish256:
        return std::make_unique<LibraryBlockCipher<CryptoPP::Twofish>>(key);
    case CryptoAlgorithm::Square:
        return std::make_unique<LibraryBlockCipher<CryptoPP::Square>>(key);
    }
    // Reached for a value outside the enumerators, such as a cast from an unchecked code.
    throw std::invalid_argument("unknown encryption algorithm");
}

} // namespace engine
