/*
 * Enciphers and deciphers the data area behind a page's plain header and keeps the algorithm byte
 * and the plain data's CRC in that header. On write, the CRC is taken before the data is
 * enciphered. On read, the header's algorithm byte selects the cipher from PageCiphers, and the
 * CRC of the deciphered data is compared with the stored one.
 */
#include "engine/file/page_encryption.h"

#include "engine/core/byte_order.h"
#include "engine/core/crc32.h"
#include "engine/core/engine_error.h"

#include <stdexcept>

namespace engine {

namespace {

constexpr std::int32_t kDecryptCrcFailed = 30446;

std::span<std::byte> dataArea(std::span<std::byte> page)
{
    if (page.size() < EncryptedPageLayout::kHeaderSize)
        throw std::invalid_argument("page shorter than its header");
    return page.subspan(EncryptedPageLayout::kHeaderSize);
}

} // namespace

void encryptPageData(std::span<std::byte> page, const PageCipher& cipher)
{
    const auto data = dataArea(page);
    writeLe<std::uint8_t>(page, EncryptedPageLayout::kCryptoAlgorithmOffset,
                          static_cast<std::uint8_t>(cipher.algorithm()));
    // This must come before encrypt, which overwrites the plain bytes that the CRC covers.
    writeLe<std::uint32_t>(page, EncryptedPageLayout::kDataCrcOffset, calcCrc32(data));
    cipher.encrypt(data);
}

void decryptPageData(std::span<std::byte> page, std::int32_t pageNo, const PageCiphers& ciphers)
{
    const auto data = dataArea(page);
    const PageCipher* cipher =
        ciphers.find(readLe<std::uint8_t>(page, EncryptedPageLayout::kCryptoAlgorithmOffset));
    if (cipher)
        cipher->decrypt(data);
    // An unknown algorithm and a CRC mismatch raise the same error.
    if (!cipher || calcCrc32(data) != readLe<std::uint32_t>(page, EncryptedPageLayout::kDataCrcOffset))
        throw EngineError(kDecryptCrcFailed, "Decrypt page error. Check CRC failed. PageNo: %d",
                          pageNo);
}

} // namespace engine
