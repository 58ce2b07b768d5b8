/*
 * Converts the 40-byte page header between raw bytes and PageHeader, reading and writing fields
 * little-endian at fixed offsets. write zero-fills all 40 bytes first, so the reserved bytes come
 * out as 0. It then sets the fields and an int32 of -1 at offset 26 that the struct does not hold;
 * read skips that value and the reserved bytes.
 */
#include "engine/file/page_header.h"

#include <algorithm>

#include "engine/core/byte_order.h"

namespace engine {

bool PageHeader::hasSignature() const
{
    // Compares against a default-constructed header, whose signature is "ABSP".
    return signature == PageHeader{}.signature;
}

PageHeader PageHeader::read(std::span<const std::byte, kSize> b)
{
    PageHeader h;
    std::copy_n(b.begin(), h.signature.size(), h.signature.begin());
    h.version = readLe<std::int32_t>(b, kVersionOffset);
    h.type = readLe<std::uint16_t>(b, kTypeOffset);
    h.nextPageNo = PageNo(readLe<std::int32_t>(b, kNextPageOffset));
    h.dataCrc = readLe<std::uint32_t>(b, kDataCrcOffset);
    h.cryptoAlgorithm = readLe<std::uint8_t>(b, kCryptoAlgorithmOffset);
    h.tableId = readLe<std::int32_t>(b, kTableIdOffset);
    return h;
}

void PageHeader::write(std::span<std::byte, kSize> b) const
{
    std::fill(b.begin(), b.end(), std::byte{0});
    std::copy(signature.begin(), signature.end(), b.begin());
    writeLe(b, kVersionOffset, version);
    writeLe(b, kTypeOffset, type);
    writeLe(b, kNextPageOffset, nextPageNo.value());
    writeLe(b, kDataCrcOffset, dataCrc);
    writeLe(b, kCryptoAlgorithmOffset, cryptoAlgorithm);
    writeLe(b, kTableIdOffset, tableId);
    writeLe(b, 26, std::int32_t{-1});
}

} // namespace engine
