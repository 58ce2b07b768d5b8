/*
 * Writes and reads the table's counter block in the order FieldCount, one int64 per field,
 * UpdateCount, RecordCount; decode must mirror encode step for step.
 */
#include "engine/storage/table_header.h"

#include "engine/core/byte_stream.h"
#include "engine/core/engine_error.h"
#include "engine/storage/storage_error_codes.h"

namespace engine {

// With 3 fields the image is 4 + 24 + 4 + 4 = 36 bytes. A field count above INT32_MAX / 32 is
// refused before anything is written, and recordCount keeps only its low 32 bits.
std::vector<std::byte> TableHeader::encode(std::vector<std::byte> reuse) const
{
    const auto fieldCount = static_cast<std::int64_t>(lastAutoincValues.size());
    const std::int64_t capacity = (8 * fieldCount + 8) * 4;
    const std::int64_t needed = 4 + 8 * fieldCount + 4 + 4;
    if (fieldCount > INT32_MAX / 32 || needed > capacity)
        throw EngineError(errc::InvalidTableHeader, "Invalid table header data");
    ByteWriter w(std::move(reuse));
    w.reserve(static_cast<std::size_t>(needed));
    w.put<std::int32_t>(static_cast<std::int32_t>(fieldCount));
    for (auto v : lastAutoincValues)
        w.put<std::int64_t>(v);
    w.put<std::int32_t>(updateCount);
    w.put<std::int32_t>(static_cast<std::int32_t>(recordCount));
    return w.take();
}

TableHeader TableHeader::decode(std::span<const std::byte> bytes)
{
    ByteReader r(bytes, errc::HeaderReadShort);
    TableHeader h;
    // A zero or negative count reads no values.
    const auto n = r.get<std::int32_t>();
    for (std::int32_t i = 0; i < n; ++i)
        h.lastAutoincValues.push_back(r.get<std::int64_t>());
    h.updateCount = r.get<std::int32_t>();
    h.recordCount = r.get<std::int32_t>();
    return h;
}

} // namespace engine
