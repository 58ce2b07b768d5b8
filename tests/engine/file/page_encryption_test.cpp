/*
 * Checks the password check block and page encryption for every algorithm code below
 * kCryptoAlgorithmCount. setUpPasswordCheck fills a 280-byte block with the algorithm at byte 2,
 * encrypted check bytes at 4..259, the CRC of their plain form at 260..263, and zeros after that;
 * checkPassword returns the algorithm or throws EngineError. encryptPageData keeps the 40-byte
 * header except the CRC at 14..17 and the algorithm at 20, and decryptPageData picks its cipher
 * from byte 20 and reports a CRC mismatch with the page number.
 */
#include "engine/core/byte_order.h"
#include "engine/core/crc32.h"
#include "engine/core/engine_error.h"
#include "engine/file/page_encryption.h"
#include "engine/file/password_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

using namespace engine;

namespace {

using Bytes = std::vector<std::byte>;

constexpr std::size_t kPageSize = 4096;

// A plain page as the container holds it: a header with recognisable fields, then data.
Bytes samplePage()
{
    Bytes page(kPageSize);
    const std::string_view signature = "ABSP";
    for (std::size_t i = 0; i < signature.size(); ++i)
        page[i] = static_cast<std::byte>(signature[i]);
    writeLe<std::int32_t>(page, 4, 12345);   // version
    writeLe<std::uint16_t>(page, 8, 10);     // record page
    writeLe<std::int32_t>(page, 10, -1);     // no next page
    writeLe<std::int32_t>(page, 22, 77);     // table id
    // Data bytes hold i % 251, so byte 300 holds 49; the area is far from constant, so the
    // round-trip test can see that encryption changed it.
    for (std::size_t i = 40; i < page.size(); ++i)
        page[i] = static_cast<std::byte>(i % 251);
    return page;
}

std::vector<CryptoAlgorithm> allAlgorithms()
{
    std::vector<CryptoAlgorithm> all;
    // Each lookup is dereferenced, so every code from 0 to kCryptoAlgorithmCount - 1 must name an
    // algorithm.
    for (std::uint8_t code = 0; code < kCryptoAlgorithmCount; ++code)
        all.push_back(*cryptoAlgorithmFromCode(code));
    return all;
}

// Runs `f` and returns the text of the EngineError it throws (empty when it throws none).
template <class F>
std::string engineErrorOf(F&& f)
{
    // Only EngineError is caught; std::invalid_argument or any other exception escapes and fails
    // the calling test.
    try {
        f();
    } catch (const EngineError& e) {
        return e.what();
    }
    return {};
}

} // namespace

TEST(PasswordCheck, AcceptsThePasswordItWasMadeWith)
{
    for (CryptoAlgorithm a : allAlgorithms()) {
        Bytes block(280);
        setUpPasswordCheck(block, a, "тайна");
        EXPECT_EQ(std::to_integer<int>(block[2]), static_cast<int>(a));
        EXPECT_EQ(checkPassword(block, "тайна"), a) << cryptoAlgorithmName(a);

        // Plain check bytes lie in 0..254 and the stored CRC is theirs.
        Bytes data(block.begin() + 4, block.begin() + 260);
        // Decrypting a copy with a separately built PageCipher shows that the check bytes use the
        // same cipher, built from the password alone, as pages do.
        PageCipher(a, "тайна").decrypt(data);
        EXPECT_TRUE(std::ranges::all_of(data, [](std::byte b) { return b != std::byte{0xFF}; }));
        EXPECT_EQ(readLe<std::uint32_t>(block, 260), calcCrc32(data));
        EXPECT_TRUE(std::all_of(block.begin() + 264, block.end(),
                                [](std::byte b) { return b == std::byte{0}; }));
    }
}

TEST(PasswordCheck, FreshRandomDataForEveryFile)
{
    // Same algorithm and password, yet different blocks: the check bytes are drawn fresh on each
    // call.
    Bytes one(280), two(280);
    setUpPasswordCheck(one, CryptoAlgorithm::Rijndael128, "abc");
    setUpPasswordCheck(two, CryptoAlgorithm::Rijndael128, "abc");
    EXPECT_NE(one, two);
}

TEST(PasswordCheck, RefusesWrongPasswords)
{
    const std::string incorrect = "Cannot open database - incorrect password - Native error: 30445";
    Bytes block(280);
    setUpPasswordCheck(block, CryptoAlgorithm::Twofish256, "тайна");
    // A changed first letter, a missing last letter, a trailing space and the empty password all
    // get the one incorrect-password message.
    for (std::string_view wrong : {"Тайна", "тайн", "тайна ", ""}) {
        EXPECT_EQ(engineErrorOf([&] { checkPassword(block, wrong); }), incorrect) << wrong;
    }

    Bytes unknownAlgorithm = block;
    // A bad algorithm byte is reported as a wrong password, not as a separate error.
    unknownAlgorithm[2] = std::byte{8};
    EXPECT_EQ(engineErrorOf([&] { checkPassword(unknownAlgorithm, "тайна"); }), incorrect);

    Bytes otherAlgorithm = block;
    otherAlgorithm[2] = std::byte{5};
    EXPECT_EQ(engineErrorOf([&] { checkPassword(otherAlgorithm, "тайна"); }), incorrect);

    // 263 bytes cut off the last CRC byte; a short block is a caller error, thrown as
    // std::invalid_argument rather than EngineError.
    EXPECT_THROW(checkPassword(std::span(block).first(263), "тайна"), std::invalid_argument);
}

TEST(PageEncryption, RoundTripKeepsHeaderAndSetsCryptoFields)
{
    const PageCiphers ciphers("тайна");
    const Bytes plain = samplePage();
    for (CryptoAlgorithm a : allAlgorithms()) {
        const auto name = cryptoAlgorithmName(a);
        Bytes page = plain;
        encryptPageData(page, ciphers[a]);

        EXPECT_EQ(std::to_integer<int>(page[20]), static_cast<int>(a)) << name;
        // The stored CRC covers the plain data area from byte 40, so it is computed before
        // encrypting.
        EXPECT_EQ(readLe<std::uint32_t>(page, 14),
                  calcCrc32(std::span(plain).subspan(40))) << name;
        for (std::size_t i = 0; i < 40; ++i) {
            if (i != 20 && (i < 14 || i >= 18)) {
                EXPECT_EQ(page[i], plain[i]) << name << " header byte " << i;
            }
        }
        EXPECT_FALSE(std::equal(page.begin() + 40, page.end(), plain.begin() + 40)) << name;

        // Read back through the same set of ciphers: the page's own algorithm byte decides.
        decryptPageData(page, 3, ciphers);
        EXPECT_TRUE(std::equal(page.begin() + 40, page.end(), plain.begin() + 40)) << name;
    }
}

TEST(PageEncryption, DamagedOrWronglyKeyedPageFailsItsCrc)
{
    const std::string failed = "Decrypt page error. Check CRC failed. PageNo: 17 - Native error: 30446";
    const PageCiphers ciphers("тайна");
    Bytes encrypted = samplePage();
    encryptPageData(encrypted, ciphers[CryptoAlgorithm::Rijndael128]);

    struct Case {
        std::string_view what;
        std::size_t offset;   // byte flipped
    };
    // Each case flips one bit; a flipped algorithm byte selects another cipher, so it too surfaces
    // as a CRC failure.
    for (const Case c : {
             Case{"data byte", 1000},
             Case{"last tail byte", kPageSize - 1},
             Case{"stored CRC", 14},
             Case{"algorithm byte", 20},
         }) {
        Bytes page = encrypted;
        page[c.offset] ^= std::byte{0x01};
        EXPECT_EQ(engineErrorOf([&] { decryptPageData(page, 17, ciphers); }), failed) << c.what;
    }

    Bytes page = encrypted;
    // A password differing only in the case of its first letter decrypts to bytes that fail the
    // CRC.
    EXPECT_EQ(engineErrorOf([&] { decryptPageData(page, 17, PageCiphers("Тайна")); }), failed);

    page = encrypted;
    page[20] = std::byte{9};   // no such algorithm: the data area stays as read
    EXPECT_EQ(engineErrorOf([&] { decryptPageData(page, 17, ciphers); }), failed);
    EXPECT_TRUE(std::equal(page.begin() + 40, page.end(), encrypted.begin() + 40));

    // 39 bytes cannot hold the 40-byte header, a caller error thrown as std::invalid_argument.
    EXPECT_THROW(decryptPageData(std::span(page).first(39), 17, ciphers), std::invalid_argument);
}
