#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/storage/constraint_def.h"
#include "engine/storage/field_def.h"
#include "engine/storage/index_def.h"

namespace engine {

// Everything a table's metadata file holds, in the order it is stored:
//   1. fields:      Count (int32), then each field (header + FieldDef body)
//   2. indexes:     Count (int32) of persistent indexes, then each (header + IndexDef body)
//   3. constraints: Count (int32), then per constraint its type (uint8), header and body
//   4. root page of the record page index (int32)
//   5. root page of the BLOB page index (int32, -1 when the table has no BLOB field)
// Little-endian, no padding. Temporary indexes are never stored.
struct TableMetadata {
    FieldDefs fields;
    IndexDefs indexes;
    ConstraintDefs constraints;
    std::int32_t recordPageIndexRoot = -1;
    std::int32_t blobPageIndexRoot = -1;

    std::vector<std::byte> encode() const;
    // Throws "Cannot read from stream. ..." on short content and "Unknown Constraint Type: '%d'".
    static TableMetadata decode(std::span<const std::byte> bytes);

    bool hasBlobField() const;
    // Position of the first index whose leading columns are the fields `fields` (in any
    // order); -1 if none.
    int indexLeadingWith(std::span<const std::int32_t> fields) const;
};

} // namespace engine
