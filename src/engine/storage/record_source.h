#pragma once

#include <cstddef>
#include <span>

#include "engine/storage/row_id.h"

namespace engine {

// Where a record index reads records when a stored key is too short to decide an order: the
// table's records, read by RowID in the session of the index operation.
class RecordSource {
public:
    virtual ~RecordSource() = default;

    // Reads the record at `row` into `record` (a memory record of the table, null bitmap
    // first). Returns false when there is no readable record there.
    virtual bool readRecord(RowId row, std::span<std::byte> record) = 0;
};

} // namespace engine
