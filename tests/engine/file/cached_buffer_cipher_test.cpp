/*
 * Checks that one CachedBufferCipher, reused across calls, encrypts with every algorithm code
 * exactly as the free encryptBuffer does with a freshly keyed cipher, even when the password
 * changes and comes back. Decrypting must restore the original page. Unknown codes return false
 * and leave the buffer as it was.
 */
#include "engine/file/cached_buffer_cipher.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/file/page_cipher.h"

using namespace engine;

namespace {

// A fixed pattern, so each call gives identical input to compare.
std::vector<std::byte> page(std::size_t size = 4056)
{
    std::vector<std::byte> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::byte>(i * 7 % 256);
    return bytes;
}

} // namespace

TEST(CachedBufferCipher, CiphersAsAFreshlyKeyedCipherWould)
{
    const CachedBufferCipher cached;
    for (std::uint8_t code = 0; code < kCryptoAlgorithmCount; ++code) {
        // "first" comes back after "second", so the result for a password seen before must still
        // match a fresh cipher.
        for (const char* password : {"first", "second", "first"}) {
            auto mine = page();
            auto fresh = page();
            ASSERT_TRUE(cached.encryptBuffer(code, password, mine));
            ASSERT_TRUE(encryptBuffer(code, password, fresh));
            EXPECT_EQ(mine, fresh) << int(code) << ' ' << password;
            ASSERT_TRUE(cached.decryptBuffer(code, password, mine));
            EXPECT_EQ(mine, page()) << int(code) << ' ' << password;
        }
    }
}

TEST(CachedBufferCipher, UnknownAlgorithmLeavesTheBufferAlone)
{
    const CachedBufferCipher cached;
    auto bytes = page(16);
    // Codes 8 and 255 are refused by both directions.
    EXPECT_FALSE(cached.encryptBuffer(8, "pw", bytes));
    EXPECT_FALSE(cached.decryptBuffer(255, "pw", bytes));
    EXPECT_EQ(bytes, page(16));
}
