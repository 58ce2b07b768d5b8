#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace engine {

// The counters rewritten after every record change (the table's MostUpdated file):
//   FieldCount (int32), LastAutoincValue (FieldCount x int64), UpdateCount (int32),
//   RecordCount (int32: the low 32 bits, read back sign-extended).
struct TableHeader {
    std::vector<std::int64_t> lastAutoincValues;
    std::int32_t updateCount = 0;
    std::int64_t recordCount = 0;

    // The image, written into the storage of `reuse` (emptied first). Throws "Invalid table
    // header data" when the encoding would not fit its buffer.
    std::vector<std::byte> encode(std::vector<std::byte> reuse = {}) const;
    // The stored FieldCount governs how many counters are read. Throws "Cannot read from
    // stream. ..." on short content.
    static TableHeader decode(std::span<const std::byte> bytes);
};

} // namespace engine
