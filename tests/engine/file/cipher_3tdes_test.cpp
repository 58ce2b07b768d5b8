#include "engine/file/cipher_3tdes.h"

#include <gtest/gtest.h>

#include <vector>

using namespace engine;

namespace {

using Bytes = std::vector<std::byte>;

Bytes counting(std::size_t n, int start)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::byte>(start + 13 * i);
    return b;
}

} // namespace

// The exchanges touch bytes 4-11 only, so the third 8-byte part of a block goes through plain
// DES with K1, DES decryption with K2 and DES with K3, untouched by its neighbours. A second
// exchange of bytes 12-15 with 16-19 (the usual layout mistake) would break this.
TEST(Cipher3TDES, ThirdPartIsDesEdeOfItselfAlone)
{
    const Bytes key = counting(24, 1);
    const Cipher3TDES cipher(key);
    const auto des = [&](int k) {
        return BlockCipher::create(CryptoAlgorithm::DesSingle, std::span(key).subspan(8 * k, 8));
    };

    for (int start : {0, 77, 200}) {
        const Bytes plain = counting(24, start);
        Bytes block(24);
        cipher.encryptBlock(plain, block);

        Bytes third(plain.begin() + 16, plain.end());
        des(0)->encryptBlock(third, third);
        des(1)->decryptBlock(third, third);
        des(2)->encryptBlock(third, third);
        EXPECT_TRUE(std::equal(third.begin(), third.end(), block.begin() + 16)) << start;

        Bytes back(24);
        cipher.decryptBlock(block, back);
        EXPECT_EQ(back, plain) << start;
    }
}

TEST(Cipher3TDES, NeedsA24ByteKey)
{
    EXPECT_THROW(Cipher3TDES(counting(16, 1)), std::invalid_argument);
}
