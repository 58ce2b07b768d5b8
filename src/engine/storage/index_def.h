#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/byte_stream.h"
#include "engine/storage/meta_object_defs.h"

namespace engine {

// One column of an index: the field it keys on and how.
struct IndexColumn {
    static constexpr std::int32_t kDefaultMaxIndexedSize = 20;

    std::string fieldName;
    bool descending = false;
    bool caseInsensitive = false;
    // Leading characters of a string field that the stored key keeps.
    std::int32_t maxIndexedSize = kDefaultMaxIndexedSize;
};

// One index of a table: its options, the root of its B-tree and its columns. Temporary
// indexes belong to one session and are never stored.
struct IndexDef : MetaObjectDef {
    std::uint8_t indexKind = 0;
    bool unique = false;
    bool primary = false;
    std::int32_t rootPageNo = -1;
    std::vector<IndexColumn> columns;

    bool temporary = false;
    std::int32_t temporarySessionId = -1;
    std::int32_t temporaryUpdateCount = 0;

    // Stored form after the definition header (see table_metadata.h).
    void write(ByteWriter& w) const;
    static IndexDef read(ByteReader& r);
};

using IndexDefs = MetaObjectDefs<IndexDef>;

} // namespace engine
