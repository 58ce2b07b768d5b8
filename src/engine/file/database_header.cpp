/*
 * Converts the fixed-layout blocks at the start of a database file between their byte images and
 * their structs, with each multi-byte field stored little-endian at a fixed offset. Each block's
 * read and write use the same offsets, so reading a header and writing it back keeps every field,
 * including the reserved bytes. PasswordBlock and LockArea zero their whole image before writing,
 * so any bytes their structs do not hold come out zero.
 */
#include "engine/file/database_header.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/core/byte_order.h"
#include "engine/core/text_codec.h"

namespace engine {

DatabaseHeader DatabaseHeader::fresh(std::int16_t pageSize, std::uint16_t pagesPerExtent,
                                     bool encrypted)
{
    DatabaseHeader h;
    std::memcpy(h.signature.data(), kDatabaseSignature.data(), kSignatureSize);
    h.pageSize = pageSize;
    h.pagesPerExtent = pagesPerExtent;
    // Writes 0xFF for an encrypted file, but isEncrypted accepts any non-zero byte read from an
    // existing file.
    h.encrypted = encrypted ? 0xFF : 0;
    return h;
}

bool DatabaseHeader::hasSignature() const
{
    return std::memcmp(signature.data(), kDatabaseSignature.data(), kSignatureSize) == 0;
}

std::string DatabaseHeader::signatureText() const
{
    std::string raw(reinterpret_cast<const char*>(signature.data()), kSignatureSize);
    // find returns npos when there is no zero byte, so min keeps all 16 bytes; with a zero at
    // index 10 the text is 10 characters.
    raw.resize(std::min(raw.find('\0'), raw.size()));
    return decode8bit(raw);
}

DatabaseHeader DatabaseHeader::read(std::span<const std::byte, kSize> b)
{
    DatabaseHeader h;
    std::copy_n(b.begin(), kSignatureSize, h.signature.begin());
    h.headerSize = readLe<std::int16_t>(b, 16);
    h.version = readLe<double>(b, 18);
    h.pageSize = readLe<std::int16_t>(b, 26);
    h.pagesPerExtent = readLe<std::uint16_t>(b, 28);
    h.totalPageCount = readLe<std::int32_t>(b, 30);
    h.lastUsedPageNo = readLe<std::int32_t>(b, 34);
    h.changeCount = readLe<std::int32_t>(b, 38);
    h.databaseState = readLe<std::uint8_t>(b, 42);
    h.encrypted = readLe<std::uint8_t>(b, 43);
    // Reserved bytes are copied as they are, so write puts back exactly what was read.
    std::copy_n(b.begin() + 44, h.reserved.size(), h.reserved.begin());
    return h;
}

void DatabaseHeader::write(std::span<std::byte, kSize> b) const
{
    std::copy(signature.begin(), signature.end(), b.begin());
    writeLe(b, 16, headerSize);
    writeLe(b, 18, version);
    writeLe(b, 26, pageSize);
    writeLe(b, 28, pagesPerExtent);
    writeLe(b, 30, totalPageCount);
    writeLe(b, 34, lastUsedPageNo);
    writeLe(b, 38, changeCount);
    writeLe(b, 42, databaseState);
    writeLe(b, 43, encrypted);
    std::copy(reserved.begin(), reserved.end(), b.begin() + 44);
}

PasswordBlock PasswordBlock::read(std::span<const std::byte, kSize> b)
{
    PasswordBlock p;
    p.blockSize = readLe<std::int16_t>(b, 0);
    p.cryptoAlgorithm = readLe<std::uint8_t>(b, 2);
    std::copy_n(b.begin() + 4, kCheckDataSize, p.checkData.begin());
    p.checkCrc = readLe<std::uint32_t>(b, 260);
    return p;
}

void PasswordBlock::write(std::span<std::byte, kSize> b) const
{
    // The zero fill covers byte 3 and the 16 trailing bytes the struct does not hold, so a read
    // followed by a write clears them.
    std::fill(b.begin(), b.end(), std::byte{0});
    writeLe(b, 0, blockSize);
    writeLe(b, 2, cryptoAlgorithm);
    std::copy(checkData.begin(), checkData.end(), b.begin() + 4);
    writeLe(b, 260, checkCrc);
}

void LockArea::write(std::span<std::byte, kSize> b) const
{
    // Only the size is written; every lock byte in the image comes out zero.
    std::fill(b.begin(), b.end(), std::byte{0});
    writeLe(b, 0, areaSize);
}

} // namespace engine
