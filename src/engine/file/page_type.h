#pragma once

#include <cstdint>
#include <string_view>

namespace engine {

// Page type codes as stored in the page header (uint16 at page offset 8).
enum class PageType : std::uint16_t {
    Unknown = 0,
    Empty = 1,
    Eam = 2,                  // extent allocation map
    Pfs = 3,                  // page free-space map
    FileSystemDirectory = 4,
    ActiveSessionList = 5,
    TableList = 6,
    TableLocks = 7,
    TableMetaData = 8,
    TableMostUpdated = 9,
    TableRecord = 10,
    TableBlob = 11,
    TableIndex = 12,
};

// Display name of a stored type code ("PFS Page", "TableIndex Page" ...), used in messages.
// Throws EngineError(30382) "Unknown Page Type: (%d)" for a code above 12.
std::string_view pageTypeName(std::uint16_t code);
inline std::string_view pageTypeName(PageType type)
{
    return pageTypeName(static_cast<std::uint16_t>(type));
}

} // namespace engine
