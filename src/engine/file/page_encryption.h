#pragma once

#include "engine/file/page_cipher.h"
#include "engine/file/page_ciphers.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace engine {

// Encryption of whole pages, for the page I/O of encrypted databases. A page is given as its
// plain bytes: the 40-byte page header, never encrypted, followed by the data area (page size
// - 40 bytes), which is. Of the header, encryption reads and writes only these fields; all
// others stay as they are.
struct EncryptedPageLayout {
    static constexpr std::size_t kHeaderSize = 40;
    static constexpr std::size_t kDataCrcOffset = 14;          // uint32: CRC of the plain data area
    static constexpr std::size_t kCryptoAlgorithmOffset = 20;  // uint8: algorithm of the data area
};

// Before a page is written: sets the header's algorithm byte to `cipher`'s, its DataCrc to the
// CRC of the plain data area, and enciphers the data area in place. Decrypting the page again
// with decryptPageData restores the plain page. Throws std::invalid_argument when `page` is
// shorter than its header.
void encryptPageData(std::span<std::byte> page, const PageCipher& cipher);

// After a page is read: deciphers the data area in place with the algorithm the page's own
// header names (whatever the database's current algorithm) and checks it against DataCrc.
// Throws EngineError(30446, "Decrypt page error. Check CRC failed. PageNo: %d", pageNo) when
// the CRC differs (wrong key or damaged page) or the header names no known algorithm (the data
// area then stays as read). Throws std::invalid_argument when `page` is shorter than its header.
void decryptPageData(std::span<std::byte> page, std::int32_t pageNo, const PageCiphers& ciphers);

} // namespace engine
