/*
 * Maps a stored page type code to its display name by indexing a table laid out in PageType order.
 */
#include "engine/file/page_type.h"

#include <array>

#include "engine/core/engine_error.h"

namespace engine {

std::string_view pageTypeName(std::uint16_t code)
{
    static constexpr std::array<std::string_view, 13> names{
        "Unknown Page",          "Empty Page",           "EAM Page",
        "PFS Page",              "FileSystemDirectory Page", "ActiveSessionList Page",
        "TableList Page",        "TableLocks Page",      "TableMetaData Page",
        "TableMostUpdated Page", "TableRecord Page",     "TableBlob Page",
        "TableIndex Page"};
    // The code is unsigned, so this single check covers every bad value: 3 gives "PFS Page", while
    // 13 or more throws.
    if (code >= names.size())
        throw EngineError(30382, "Unknown Page Type: (%d)", code);
    return names[code];
}

} // namespace engine
