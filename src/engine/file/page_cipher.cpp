/*
 * Turns a password into a cipher key and runs the file format's block chaining over buffers in
 * place. deriveKey hashes the password's stored 8-bit bytes with the RIPEMD variant that keyRule
 * picks, then cuts or zero-pads the digest to the cipher's key size. The constructor hands that
 * key to BlockCipher::create once. encrypt and decrypt each start from a feedback block of 0xFF
 * bytes, so a buffer deciphers correctly only as the same whole span it was enciphered as.
 * encryptBuffer and decryptBuffer build a fresh PageCipher for one buffer from a stored algorithm
 * code.
 */
#include "engine/file/page_cipher.h"

#include "engine/core/text_codec.h"

#include <cryptopp/ripemd.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace engine {

namespace {

// Sizes the stack buffers of encrypt and decrypt, so blockSize() is expected to be at most this.
constexpr std::size_t kMaxBlock = 24;
// With 16-byte blocks a batch is 512 bytes; work in decrypt holds a full batch of the largest
// blocks.
constexpr std::size_t kDecryptBatch = 32;   // blocks deciphered in one call

struct KeyRule {
    bool ripemd256;          // else RIPEMD-128
    std::size_t usedBytes;   // leading digest bytes that key the cipher
    std::size_t keySize;     // bytes handed to the cipher; zero bytes fill the rest
};

KeyRule keyRule(CryptoAlgorithm algorithm)
{
    switch (algorithm) {
    case CryptoAlgorithm::Rijndael128: return {false, 16, 16};
    case CryptoAlgorithm::Rijndael256: return {true, 32, 32};
    case CryptoAlgorithm::DesSingle:   return {false, 8, 8};
    // Takes 16 bytes of the RIPEMD-128 digest and hands 24 to the cipher, so the last 8 key bytes
    // are zero.
    case CryptoAlgorithm::DesTriple:   return {false, 16, 24};
    case CryptoAlgorithm::Blowfish:    return {true, 32, 32};
    case CryptoAlgorithm::Twofish128:  return {false, 16, 16};
    case CryptoAlgorithm::Twofish256:  return {true, 32, 32};
    case CryptoAlgorithm::Square:      return {false, 16, 16};
    }
    // Reached only for a value outside the listed enumerators.
    return {false, 16, 16};
}

// Hashes the bytes of the view with no terminator added; the digest is 16 bytes for RIPEMD128 and
// 32 for RIPEMD256.
template <class Hash>
std::vector<std::byte> digestOf(std::string_view bytes)
{
    std::vector<std::byte> digest(Hash::DIGESTSIZE);
    Hash().CalculateDigest(reinterpret_cast<CryptoPP::byte*>(digest.data()),
                           reinterpret_cast<const CryptoPP::byte*>(bytes.data()), bytes.size());
    return digest;
}

// Reads only target.size() bytes of `with`, which must be at least that long.
void xorInto(std::span<std::byte> target, std::span<const std::byte> with) noexcept
{
    for (std::size_t i = 0; i < target.size(); ++i)
        target[i] ^= with[i];
}

} // namespace

PageCipher::PageCipher(CryptoAlgorithm algorithm, std::string_view password)
    : algorithm_(algorithm), cipher_(BlockCipher::create(algorithm, deriveKey(algorithm, password)))
{
}

std::vector<std::byte> PageCipher::deriveKey(CryptoAlgorithm algorithm, std::string_view password)
{
    const KeyRule rule = keyRule(algorithm);
    const std::string stored = encode8bit(password);
    std::vector<std::byte> key = rule.ripemd256 ? digestOf<CryptoPP::RIPEMD256>(stored)
                                                : digestOf<CryptoPP::RIPEMD128>(stored);
    // Cut first, then pad: for DesSingle the 16-byte digest shrinks to 8; for DesTriple it stays
    // 16 and gains 8 zero bytes.
    key.resize(rule.usedBytes);
    key.resize(rule.keySize, std::byte{0});
    return key;
}

void PageCipher::encrypt(std::span<std::byte> data) const noexcept
{
    const std::size_t b = blockSize();
    std::array<std::byte, kMaxBlock> feedback;
    std::array<std::byte, kMaxBlock> work;
    const auto f = std::span(feedback).first(b);
    const auto w = std::span(work).first(b);
    // Reset on every call, so no chaining state is carried between buffers.
    std::ranges::fill(f, std::byte{0xFF});

    std::size_t at = 0;
    // Only whole blocks pass through the cipher. For 4056 bytes with 16-byte blocks, 253 blocks
    // cover 4048 bytes and leave an 8-byte tail.
    for (; at + b <= data.size(); at += b) {
        const auto block = data.subspan(at, b);
        xorInto(block, f);                  // P xor F
        cipher_->encryptBlock(block, block);   // C
        // The block now holds C, so the next block's feedback is C xor the old F.
        xorInto(f, block);                  // F = C xor F
    }
    // The tail is xored with the first r bytes of E(F) and never enciphered itself, so decrypt
    // undoes it with the same step.
    if (at < data.size()) {
        cipher_->encryptBlock(f, w);        // T = E(F)
        xorInto(data.subspan(at), w);
    }
}

void PageCipher::decrypt(std::span<std::byte> data) const noexcept
{
    const std::size_t b = blockSize();
    std::array<std::byte, kMaxBlock> feedback;
    std::array<std::byte, kDecryptBatch * kMaxBlock> work;   // D(C) of a batch of blocks
    const auto f = std::span(feedback).first(b);
    std::ranges::fill(f, std::byte{0xFF});

    // Each D(C) depends on its own block only, so a batch is deciphered at once; the feedback
    // is then applied block by block.
    const std::size_t whole = data.size() - data.size() % b;
    for (std::size_t at = 0; at < whole;) {
        // With 16-byte blocks, 4048 whole bytes take seven 512-byte batches and a last one of 464
        // bytes.
        const std::size_t n = std::min(whole - at, kDecryptBatch * b);
        const auto batch = data.subspan(at, n);
        const auto w = std::span(work).first(n);
        // The output goes to work, not back into batch, because the feedback update below still
        // needs each ciphertext block.
        cipher_->decryptBlocks(batch, w);
        for (std::size_t k = 0; k < n; k += b) {
            const auto block = batch.subspan(k, b);
            const auto plain = w.subspan(k, b);
            xorInto(plain, f);              // P = D(C) xor F
            xorInto(f, block);              // F = C xor F
        }
        // Plaintext replaces the ciphertext only after the whole batch has advanced F.
        std::memcpy(batch.data(), w.data(), n);
        at += n;
    }
    if (whole < data.size()) {
        const auto t = std::span(work).first(b);
        // The encryption direction is used here too, matching encrypt's tail step.
        cipher_->encryptBlock(f, t);        // the tail is enciphered with E(F) both ways
        xorInto(data.subspan(whole), t);
    }
}

// An unknown code returns false before the buffer is touched. A known code sets up a new key
// schedule on every call.
bool encryptBuffer(std::uint8_t algorithm, std::string_view password, std::span<std::byte> buffer)
{
    const auto known = cryptoAlgorithmFromCode(algorithm);
    if (!known)
        return false;
    PageCipher(*known, password).encrypt(buffer);
    return true;
}

bool decryptBuffer(std::uint8_t algorithm, std::string_view password, std::span<std::byte> buffer)
{
    const auto known = cryptoAlgorithmFromCode(algorithm);
    if (!known)
        return false;
    PageCipher(*known, password).decrypt(buffer);
    return true;
}

} // namespace engine
