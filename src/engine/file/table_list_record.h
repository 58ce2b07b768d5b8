#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "engine/file/page_no.h"

namespace engine {

// One entry of the table list file: 272 bytes per table, in creation order.
struct TableListRecord {
    static constexpr std::size_t kSize = 272;
    static constexpr std::size_t kMaxNameLength = 255;

    std::string tableName;          // +0   length byte, then up to 255 bytes of 8-bit text
                                    //      (UTF-8 in memory; cut to 255 bytes when stored)
    std::int32_t tableId = 0;       // +256 the table's ObjectID
    PageNo metadataFile;            // +260 start page of the metadata file (type 8)
    PageNo mostUpdatedFile;         // +264 start page of the MostUpdated file (type 9)
    PageNo locksFile;               // +268 start page of the locks file (type 7)

    static TableListRecord read(std::span<const std::byte, kSize> b);
    void write(std::span<std::byte, kSize> b) const;

    // `name` as it will read back after storing: its 8-bit form cut to 255 bytes (never inside
    // a character).
    static std::string storedName(const std::string& name);
};

} // namespace engine
