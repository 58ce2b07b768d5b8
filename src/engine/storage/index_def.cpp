#include "engine/storage/index_def.h"

#include <algorithm>

namespace engine {

void IndexDef::write(ByteWriter& w) const
{
    w.put<std::uint8_t>(indexKind);
    w.putFlag(unique);
    w.putFlag(primary);
    w.put<std::int32_t>(static_cast<std::int32_t>(columns.size()));
    w.put<std::int32_t>(rootPageNo);
    for (const auto& c : columns) {
        const std::size_t n = std::min<std::size_t>(c.fieldName.size(), 255);
        w.put<std::uint8_t>(static_cast<std::uint8_t>(n));
        w.putText(std::string_view(c.fieldName).substr(0, n));
        w.putFlag(c.descending);
        w.putFlag(c.caseInsensitive);
        w.put<std::int32_t>(c.maxIndexedSize);
    }
}

IndexDef IndexDef::read(ByteReader& r)
{
    IndexDef d;
    d.indexKind = r.get<std::uint8_t>();
    d.unique = r.getFlag();
    d.primary = r.getFlag();
    const auto count = r.get<std::int32_t>();
    d.rootPageNo = r.get<std::int32_t>();
    // Each column takes at least 7 bytes: a count beyond what remains is damage, and reading
    // column by column reports it as a short read.
    for (std::int32_t i = 0; i < count; ++i) {
        IndexColumn c;
        c.fieldName = r.getText(r.get<std::uint8_t>());
        c.descending = r.getFlag();
        c.caseInsensitive = r.getFlag();
        c.maxIndexedSize = r.get<std::int32_t>();
        d.columns.push_back(std::move(c));
    }
    return d;
}

} // namespace engine
