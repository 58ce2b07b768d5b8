/*
 * Implements the 24-byte triple-DES block cipher. The constructor splits the key into three 8-byte
 * DES keys and sets up an encryption and a decryption schedule for each. run applies three passes
 * in place over the three 8-byte parts, with exchangeMiddle between the passes. encryptBlock and
 * decryptBlock copy the input into the output first and then run on the output. Decryption uses
 * the same exchanges with the inverse schedules in reverse order.
 */
#include "engine/file/cipher_3tdes.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace engine {

namespace {

constexpr std::size_t kDesBlock = 8;

const CryptoPP::byte* bytesOf(std::span<const std::byte> s)
{
    return reinterpret_cast<const CryptoPP::byte*>(s.data());
}

CryptoPP::byte* bytesOf(std::span<std::byte> s)
{
    return reinterpret_cast<CryptoPP::byte*>(s.data());
}

// Bytes 4-7 and 8-11 trade places: the second half of the first DES block with the first half
// of the second.
void exchangeMiddle(std::span<std::byte> block) noexcept
{
    // Exchanging the same ranges twice restores the block, so the exchange is its own inverse.
    std::swap_ranges(block.begin() + 4, block.begin() + 8, block.begin() + 8);
}

} // namespace

Cipher3TDES::Cipher3TDES(std::span<const std::byte> key)
{
    if (key.size() != kKeySize)
        throw std::invalid_argument("triple DES needs a 24-byte key");
    // K1, K2 and K3 start at offsets 0, 8 and 16 of the 24-byte key.
    const auto k1 = bytesOf(key.subspan(0, kDesBlock));
    const auto k2 = bytesOf(key.subspan(8, kDesBlock));
    const auto k3 = bytesOf(key.subspan(16, kDesBlock));
    k1Encrypt_.SetKey(k1, kDesBlock);
    k2Encrypt_.SetKey(k2, kDesBlock);
    k3Encrypt_.SetKey(k3, kDesBlock);
    k1Decrypt_.SetKey(k1, kDesBlock);
    k2Decrypt_.SetKey(k2, kDesBlock);
    k3Decrypt_.SetKey(k3, kDesBlock);
}

void Cipher3TDES::run(std::span<std::byte> block, Pass first, Pass second, Pass third) noexcept
{
    const auto pass = [block](Pass des) {
        for (std::size_t at = 0; at < kBlockSize; at += kDesBlock) {
            CryptoPP::byte* part = bytesOf(block.subspan(at, kDesBlock));
            // The one-argument ProcessBlock transforms the 8 bytes in place.
            des->ProcessBlock(part);
        }
    };
    pass(first);
    exchangeMiddle(block);
    pass(second);
    exchangeMiddle(block);
    pass(third);
}

void Cipher3TDES::encryptBlock(std::span<const std::byte> in, std::span<std::byte> out) const noexcept
{
    // memmove and not memcpy, because in and out may be the same bytes.
    std::memmove(out.data(), in.data(), kBlockSize);
    run(out.first(kBlockSize), &k1Encrypt_, &k2Decrypt_, &k3Encrypt_);
}

void Cipher3TDES::decryptBlock(std::span<const std::byte> in, std::span<std::byte> out) const noexcept
{
    std::memmove(out.data(), in.data(), kBlockSize);
    // Each pass is undone in reverse order: decryption with K3 undoes encryption with K3,
    // encryption with K2 undoes decryption with K2, and so on. The exchanges between passes undo
    // themselves.
    run(out.first(kBlockSize), &k3Decrypt_, &k2Encrypt_, &k1Decrypt_);
}

} // namespace engine
