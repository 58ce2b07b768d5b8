/*
 * Serialises a table's field, index and constraint definitions together with the two page-index
 * roots, and reads them back in the same order. It also answers two lookups over those
 * definitions.
 */
#include "engine/storage/table_metadata.h"

#include <algorithm>

#include "engine/storage/storage_error_codes.h"

namespace engine {

std::vector<std::byte> TableMetadata::encode() const
{
    ByteWriter w;
    w.put<std::int32_t>(static_cast<std::int32_t>(fields.size()));
    for (const auto& f : fields) {
        writeDefHeader(w, *f);
        f->write(w);
    }
    // Only persistent indexes are counted, so the count matches the entries that follow and decode
    // reads exactly those.
    std::int32_t persistent = 0;
    for (const auto& i : indexes)
        persistent += i->temporary ? 0 : 1;
    w.put<std::int32_t>(persistent);
    for (const auto& i : indexes) {
        if (i->temporary)
            continue;
        writeDefHeader(w, *i);
        i->write(w);
    }
    w.put<std::int32_t>(static_cast<std::int32_t>(constraints.size()));
    for (const auto& c : constraints) {
        // The type byte goes first so decode can pick the constraint class before reading the
        // rest.
        w.put<std::uint8_t>(static_cast<std::uint8_t>(c->type()));
        writeDefHeader(w, *c);
        c->writeBody(w);
    }
    w.put<std::int32_t>(recordPageIndexRoot);
    w.put<std::int32_t>(blobPageIndexRoot);
    return w.take();
}

TableMetadata TableMetadata::decode(std::span<const std::byte> bytes)
{
    ByteReader r(bytes, errc::MetadataReadShort);
    TableMetadata m;
    for (auto n = r.get<std::int32_t>(); n > 0; --n) {
        // The common header is read before the body. It is then assigned over the base part of the
        // object the body produced, so the header values are not lost to that fresh object.
        MetaObjectDef h;
        readDefHeader(r, h);
        auto f = std::make_unique<FieldDef>(FieldDef::read(r));
        static_cast<MetaObjectDef&>(*f) = std::move(h);
        m.fields.add(std::move(f));
    }
    for (auto n = r.get<std::int32_t>(); n > 0; --n) {
        MetaObjectDef h;
        readDefHeader(r, h);
        auto i = std::make_unique<IndexDef>(IndexDef::read(r));
        static_cast<MetaObjectDef&>(*i) = std::move(h);
        m.indexes.add(std::move(i));
    }
    for (auto n = r.get<std::int32_t>(); n > 0; --n) {
        const auto type = r.get<std::uint8_t>();
        m.constraints.add(ConstraintDef::read(type, r));
    }
    m.recordPageIndexRoot = r.get<std::int32_t>();
    m.blobPageIndexRoot = r.get<std::int32_t>();
    return m;
}

bool TableMetadata::hasBlobField() const
{
    for (const auto& f : fields)
        if (f->isBlob())
            return true;
    return false;
}

// Each of an index's first wanted.size() columns must map to a field position in `wanted`: with
// wanted {3,1}, an index on fields 1, 3 and 5 matches. An index shorter than `wanted` is skipped,
// and an empty `wanted` matches the first index.
int TableMetadata::indexLeadingWith(std::span<const std::int32_t> wanted) const
{
    for (std::size_t i = 0; i < indexes.size(); ++i) {
        const auto& columns = indexes[i].columns;
        if (columns.size() < wanted.size())
            continue;
        const auto end = columns.begin() + static_cast<std::ptrdiff_t>(wanted.size());
        const bool leading = std::all_of(columns.begin(), end, [&](const auto& col) {
            const std::int32_t f = fields.indexOf(col.fieldName);
            return std::find(wanted.begin(), wanted.end(), f) != wanted.end();
        });
        if (leading)
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace engine
