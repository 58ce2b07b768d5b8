/*
 * Converts a record to and from its fixed 272-byte layout: the name through the 8-bit codec behind
 * a length byte, then four 32-bit fields at offsets 256 to 268; nameBytes does the 255-byte cut
 * shared by write and storedName.
 */
#include "engine/file/table_list_record.h"

#include <algorithm>

#include "engine/core/byte_order.h"
#include "engine/core/text_codec.h"

namespace engine {

namespace {

// The 8-bit bytes of `name`, at most 255 of them. A name that needs UTF-8 is cut before a
// continuation byte, so that it still decodes as the same characters.
std::string nameBytes(const std::string& name)
{
    std::string bytes = encode8bit(name);
    if (bytes.size() <= TableListRecord::kMaxNameLength)
        return bytes;
    std::size_t length = TableListRecord::kMaxNameLength;
    // Only when encoding left the name unchanged and it is valid UTF-8 does the cut step back over
    // continuation bytes (10xxxxxx): with a 2-byte character at bytes 254 and 255, byte 255 is a
    // continuation, length becomes 254 and the character is dropped whole.
    if (bytes == name && isValidUtf8(bytes)) {
        while (length > 0 && (static_cast<unsigned char>(bytes[length]) & 0xC0) == 0x80)
            --length;
    }
    bytes.resize(length);
    return bytes;
}

} // namespace

TableListRecord TableListRecord::read(std::span<const std::byte, kSize> b)
{
    TableListRecord r;
    const std::size_t length = std::min<std::size_t>(readLe<std::uint8_t>(b, 0), kMaxNameLength);
    r.tableName = decode8bit(std::string(reinterpret_cast<const char*>(b.data() + 1), length));
    r.tableId = readLe<std::int32_t>(b, 256);
    r.metadataFile = PageNo(readLe<std::int32_t>(b, 260));
    r.mostUpdatedFile = PageNo(readLe<std::int32_t>(b, 264));
    r.locksFile = PageNo(readLe<std::int32_t>(b, 268));
    return r;
}

void TableListRecord::write(std::span<std::byte, kSize> b) const
{
    // Zeroing first leaves every byte after a short name zero.
    std::fill(b.begin(), b.end(), std::byte{0});
    const std::string bytes = nameBytes(tableName);
    writeLe(b, 0, static_cast<std::uint8_t>(bytes.size()));
    std::transform(bytes.begin(), bytes.end(), b.begin() + 1,
                   [](char c) { return static_cast<std::byte>(c); });
    writeLe(b, 256, tableId);
    writeLe(b, 260, metadataFile.value());
    writeLe(b, 264, mostUpdatedFile.value());
    writeLe(b, 268, locksFile.value());
}

std::string TableListRecord::storedName(const std::string& name)
{
    return decode8bit(nameBytes(name));
}

} // namespace engine
