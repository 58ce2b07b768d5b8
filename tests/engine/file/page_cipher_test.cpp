/*
 * Tests PageCipher and the code-based encryptBuffer and decryptBuffer: fixed outputs for each of
 * the eight algorithms, round trips over lengths that end mid-block, chaining so that equal blocks
 * differ, which digest bytes form each key, how the password text is hashed, and the mapping
 * between algorithm codes and names. Enciphering works in place on a byte vector, and known
 * answers are compared as lowercase hex.
 */
#include "engine/core/crc32.h"
#include "engine/file/page_cipher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;

namespace {

using Bytes = std::vector<std::byte>;

// Byte i is (i * 31 + 7) & 0xFF, e.g. 7, 38, 69 for the first three; since 31 is odd, every
// 256-byte stretch holds each byte value once.
Bytes pattern(std::size_t n)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::byte>((i * 31 + 7) & 0xFF);
    return b;
}

Bytes bytesOf(std::string_view s)
{
    Bytes b(s.size());
    for (std::size_t i = 0; i < s.size(); ++i)
        b[i] = static_cast<std::byte>(s[i]);
    return b;
}

// High nibble first, lowercase: byte 0x3A becomes "3a".
std::string hex(std::span<const std::byte> b)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string s;
    for (std::byte x : b) {
        s += digits[std::to_integer<int>(x) >> 4];
        s += digits[std::to_integer<int>(x) & 15];
    }
    return s;
}

// Listed in code order 0 to 7, the same order CodesAndNames checks.
const std::vector<CryptoAlgorithm> kAll = {
    CryptoAlgorithm::Rijndael128, CryptoAlgorithm::Rijndael256, CryptoAlgorithm::DesSingle,
    CryptoAlgorithm::DesTriple,   CryptoAlgorithm::Blowfish,    CryptoAlgorithm::Twofish128,
    CryptoAlgorithm::Twofish256,  CryptoAlgorithm::Square,
};

} // namespace

// Password "abc", so the keys are the published RIPEMD test digests of "abc". The chaining of
// codes 0-4 (triple DES arrangement included) was confirmed with an independent implementation
// over another library's block ciphers. The 4056-byte data area of a 4096-byte page ends in an
// 8-byte tail for 16-byte blocks and in none for 8- and 24-byte blocks; the 13-byte buffer is
// all tail for 16- and 24-byte blocks and one block plus a 5-byte tail for 8-byte blocks.
TEST(PageCipher, KnownAnswers)
{
    struct Case {
        CryptoAlgorithm algorithm;
        std::size_t block;
        std::uint32_t pageCrc;
        std::string_view pageHead, pageTail, shortText;
    };
    for (const Case& c : {
             Case{CryptoAlgorithm::Rijndael128, 16, 0xb35450f2, "a7f998eda4b7a33844385f00f05c151c",
                  "7ab868e75031f3d0", "d0136557d9d4b4f8565f7c17e1"},
             Case{CryptoAlgorithm::Rijndael256, 16, 0xda950746, "7c91154003a0b992943f2c7189d21906",
                  "627603140bfd7c02", "3fe6643e5e973f8755b60ae0b2"},
             Case{CryptoAlgorithm::DesSingle, 8, 0x312ef744, "a0ac277735535a773fbd6ea3d0949900",
                  "552e083f91ecdf73", "b6beda30082c4e759ff77baba3"},
             Case{CryptoAlgorithm::DesTriple, 24, 0x0b0b4725, "c644fa16419421fad02bcd1e16988124",
                  "449b498716a19daf", "2392a390da2c348c251d23f0e8"},
             Case{CryptoAlgorithm::Blowfish, 8, 0xd5502cb6, "608036d38ffe78004f3a6a4070f73fde",
                  "8e17936b29f7c22b", "4835553e0e6e169d90c89f6ee7"},
             Case{CryptoAlgorithm::Twofish128, 16, 0xa374a5a4, "5ddc8562ced49889daa5fdb34c474fca",
                  "0019c91cdc1462fc", "076b520c5f453c518ebabbd20e"},
             Case{CryptoAlgorithm::Twofish256, 16, 0x4b4d3845, "c5afec664a7607d94773562a755bacb5",
                  "1a8fe2a25760040e", "73961fe5f4d753d951163cd739"},
             Case{CryptoAlgorithm::Square, 16, 0xeb10f213, "366e49890aa35e43ebed41e69a4822f2",
                  "e1f2f9b91ddb1349", "98891a9d46a0bd170c1c992218"},
         }) {
        const auto name = cryptoAlgorithmName(c.algorithm);
        // Every case uses the password "abc", so the expected values depend only on the algorithm.
        const PageCipher cipher(c.algorithm, "abc");
        EXPECT_EQ(cipher.blockSize(), c.block) << name;

        const Bytes plain = pattern(4056);
        Bytes page = plain;
        cipher.encrypt(page);
        // The CRC covers the whole enciphered page, while the head and tail strings pin its first
        // 16 and last 8 bytes.
        EXPECT_EQ(calcCrc32(page), c.pageCrc) << name;
        EXPECT_EQ(hex(std::span(page).first(16)), c.pageHead) << name;
        EXPECT_EQ(hex(std::span(page).last(8)), c.pageTail) << name;
        cipher.decrypt(page);
        EXPECT_EQ(page, plain) << name;

        // The 13-byte text comes back as 13 bytes, 26 hex digits, so a short tail is enciphered
        // without padding.
        Bytes text = bytesOf("Vokabo: house");
        cipher.encrypt(text);
        EXPECT_EQ(hex(text), c.shortText) << name;
        cipher.decrypt(text);
        EXPECT_EQ(text, bytesOf("Vokabo: house")) << name;
    }
}

TEST(PageCipher, RoundTripsEveryLength)
{
    for (CryptoAlgorithm a : kAll) {
        const PageCipher cipher(a, "секретно");
        // Lengths sit on, before and after the 8-, 16- and 24-byte block boundaries, plus 0 and
        // buffers of several kilobytes.
        for (std::size_t n : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 23u, 24u, 25u, 256u, 4056u, 8152u}) {
            const Bytes plain = pattern(n);
            Bytes data = plain;
            cipher.encrypt(data);
            // Buffers under 4 bytes are only required to round-trip.
            if (n >= 4) {
                EXPECT_NE(data, plain) << cryptoAlgorithmName(a) << " / " << n;
            }
            cipher.decrypt(data);
            EXPECT_EQ(data, plain) << cryptoAlgorithmName(a) << " / " << n;
        }
    }
}

TEST(PageCipher, EqualBlocksEncipherDifferently)
{
    for (CryptoAlgorithm a : kAll) {
        const PageCipher cipher(a, "abc");
        // Three identical blocks of 0x41; if each block were enciphered on its own they would come
        // out alike.
        Bytes data(cipher.blockSize() * 3, std::byte{0x41});
        cipher.encrypt(data);
        const auto b = cipher.blockSize();
        EXPECT_NE(hex(std::span(data).first(b)), hex(std::span(data).subspan(b, b)))
            << cryptoAlgorithmName(a);
        EXPECT_NE(hex(std::span(data).subspan(b, b)), hex(std::span(data).subspan(2 * b, b)))
            << cryptoAlgorithmName(a);
    }
}

TEST(PageCipher, KeyIsTheLeadingDigestBytes)
{
    // r128 is not a prefix of r256, so the short and long keys come from different digests.
    const std::string r128 = "c14a12199c66e4ba84636b0f69144c77";
    const std::string r256 = "afbd6e228b9d8cbbcef5ca2d03e6dba10ac0bc7dcbe4680e1e42d2e975459b65";
    struct Case {
        CryptoAlgorithm algorithm;
        std::string key;
    };
    for (const Case& c : {
             Case{CryptoAlgorithm::Rijndael128, r128},
             Case{CryptoAlgorithm::Rijndael256, r256},
             Case{CryptoAlgorithm::DesSingle, r128.substr(0, 16)},
             Case{CryptoAlgorithm::DesTriple, r128 + "0000000000000000"},
             Case{CryptoAlgorithm::Blowfish, r256},
             Case{CryptoAlgorithm::Twofish128, r128},
             Case{CryptoAlgorithm::Twofish256, r256},
             Case{CryptoAlgorithm::Square, r128},
         }) {
        EXPECT_EQ(hex(PageCipher::deriveKey(c.algorithm, "abc")), c.key)
            << cryptoAlgorithmName(c.algorithm);
    }
}

TEST(PageCipher, HashesThePasswordAsStored8BitText)
{
    // "парола" is stored as Windows-1251; the key must not depend on the in-memory encoding.
    EXPECT_EQ(PageCipher::deriveKey(CryptoAlgorithm::Rijndael128, "парола"),
              PageCipher::deriveKey(CryptoAlgorithm::Rijndael128, "\xEF\xE0\xF0\xEE\xEB\xE0"));
    // Changing only the case of the first Cyrillic letter changes the key.
    EXPECT_NE(PageCipher::deriveKey(CryptoAlgorithm::Rijndael128, "парола"),
              PageCipher::deriveKey(CryptoAlgorithm::Rijndael128, "Парола"));
}

TEST(PageCipher, DifferentPasswordsGiveDifferentText)
{
    for (CryptoAlgorithm a : kAll) {
        Bytes one = pattern(64), two = pattern(64);
        // Passwords that differ in their last character must give different ciphertext, and
        // deciphering with the wrong one must not restore the input.
        PageCipher(a, "abc").encrypt(one);
        PageCipher(a, "abd").encrypt(two);
        EXPECT_NE(one, two) << cryptoAlgorithmName(a);
        PageCipher(a, "abd").decrypt(one);
        EXPECT_NE(one, pattern(64)) << cryptoAlgorithmName(a);
    }
}

TEST(EncryptBuffer, MatchesPageCipherAndRefusesUnknownCodes)
{
    for (CryptoAlgorithm a : kAll) {
        // The enum value is the numeric code the buffer functions take.
        const auto code = static_cast<std::uint8_t>(a);
        Bytes viaBuffer = pattern(256), viaCipher = pattern(256);
        ASSERT_TRUE(encryptBuffer(code, "abc", viaBuffer));
        PageCipher(a, "abc").encrypt(viaCipher);
        EXPECT_EQ(viaBuffer, viaCipher) << cryptoAlgorithmName(a);
        ASSERT_TRUE(decryptBuffer(code, "abc", viaBuffer));
        EXPECT_EQ(viaBuffer, pattern(256)) << cryptoAlgorithmName(a);
    }
    // Codes beyond 7 make both functions return false and leave the buffer untouched.
    for (std::uint8_t code : {8, 200, 255}) {
        Bytes data = pattern(256);
        EXPECT_FALSE(encryptBuffer(code, "abc", data)) << int(code);
        EXPECT_FALSE(decryptBuffer(code, "abc", data)) << int(code);
        EXPECT_EQ(data, pattern(256)) << int(code);
    }
}

TEST(CryptoAlgorithm, CodesAndNames)
{
    const std::vector<std::string_view> names = {"Rijndael_128", "Rijndael_256", "DES_Single",
                                                 "DES_Triple",   "Blowfish",     "Twofish_128",
                                                 "Twofish_256",  "Square"};
    // Codes 0 to 7 each resolve to a name; 8, one past the last, does not resolve.
    for (std::uint8_t code = 0; code < 8; ++code) {
        const auto a = cryptoAlgorithmFromCode(code);
        ASSERT_TRUE(a) << int(code);
        EXPECT_EQ(cryptoAlgorithmName(*a), names[code]);
    }
    EXPECT_FALSE(cryptoAlgorithmFromCode(8));
}
