/*
 * Reads and writes the stored form of constraint definitions. ConstraintDef::read builds the class
 * for a type code, reads the shared definition header and then that class's body. Each body stores
 * the three reference ids first and the three names after them. Not-null and check bodies give
 * each name a one-byte prefix, unique and primary-key bodies a four-byte prefix. Check bodies
 * append the minimum and maximum Variants after the not-null part.
 */
#include "engine/storage/constraint_def.h"

#include <algorithm>

#include "engine/core/engine_error.h"
#include "engine/storage/field_def.h"
#include "engine/storage/storage_error_codes.h"

namespace engine {

namespace {

// Names with a one-byte prefix that counts the length byte after it: L + 1, L, the text.
void writeShortName(ByteWriter& w, const std::string& name)
{
    // The cap of 254 keeps L + 1 within one byte, so 'ID' is written as 3, 2, 'I', 'D'.
    const std::size_t n = std::min<std::size_t>(name.size(), 254);
    w.put<std::uint8_t>(static_cast<std::uint8_t>(n + 1));
    w.put<std::uint8_t>(static_cast<std::uint8_t>(n));
    w.putText(std::string_view(name).substr(0, n));
}

// Names with a four-byte prefix that counts the length byte after it.
void writeLongName(ByteWriter& w, const std::string& name)
{
    // The cap of 255 comes from the one-byte length that follows, not from the four-byte prefix;
    // the prefix then holds at most 256.
    const std::size_t n = std::min<std::size_t>(name.size(), 255);
    w.put<std::int32_t>(static_cast<std::int32_t>(n + 1));
    w.put<std::uint8_t>(static_cast<std::uint8_t>(n));
    w.putText(std::string_view(name).substr(0, n));
}

// Reads `prefix` bytes holding the length byte and the text; the text never runs past them.
std::string readPrefixedName(ByteReader& r, std::size_t prefix)
{
    // A zero prefix consumes no bytes and yields an empty name.
    if (prefix == 0)
        return {};
    const auto b = r.getBytes(prefix);
    // The length byte is clamped to the prefix, and all prefix bytes are consumed either way. With
    // a prefix of 3 and a length byte of 9, only two characters are taken.
    const std::size_t n = std::min<std::size_t>(static_cast<std::uint8_t>(b[0]), prefix - 1);
    return std::string(reinterpret_cast<const char*>(b.data()) + 1, n);
}

} // namespace

std::unique_ptr<ConstraintDef> ConstraintDef::read(std::uint8_t type, ByteReader& r)
{
    std::unique_ptr<ConstraintDef> d;
    switch (static_cast<ConstraintType>(type)) {
    case ConstraintType::PrimaryKey:
        d = std::make_unique<ConstraintDefPrimary>();
        break;
    case ConstraintType::Unique:
        d = std::make_unique<ConstraintDefUnique>();
        break;
    case ConstraintType::NotNull:
        d = std::make_unique<ConstraintDefNotNull>();
        break;
    case ConstraintType::Check:
        d = std::make_unique<ConstraintDefCheck>();
        break;
    default:
        throw EngineError(errc::UnknownConstraintType, "Unknown Constraint Type: '%d'", type);
    }
    // The header comes before the body, the same order they follow the type byte in the stored
    // form.
    readDefHeader(r, *d);
    d->readBody(r);
    return d;
}

void ConstraintDefNotNull::writeBody(ByteWriter& w) const
{
    for (const ObjectRef* ref : {&first, &table, &target})
        w.put<std::int32_t>(ref->id);
    for (const ObjectRef* ref : {&first, &table, &target})
        writeShortName(w, ref->name);
}

void ConstraintDefNotNull::readBody(ByteReader& r)
{
    for (ObjectRef* ref : {&first, &table, &target})
        ref->id = r.get<std::int32_t>();
    for (ObjectRef* ref : {&first, &table, &target})
        ref->name = readPrefixedName(r, r.get<std::uint8_t>());
}

void ConstraintDefCheck::writeBody(ByteWriter& w) const
{
    // The check body is the not-null body followed by the two bounds, and readBody reads them back
    // in that order.
    ConstraintDefNotNull::writeBody(w);
    minimum.write(w);
    maximum.write(w);
}

void ConstraintDefCheck::readBody(ByteReader& r)
{
    ConstraintDefNotNull::readBody(r);
    minimum = Variant::read(r);
    maximum = Variant::read(r);
}

void ConstraintDefUnique::writeBody(ByteWriter& w) const
{
    for (const ObjectRef* ref : {&first, &table, &target})
        w.put<std::int32_t>(ref->id);
    for (const ObjectRef* ref : {&first, &table, &target})
        writeLongName(w, ref->name);
    w.put<std::int32_t>(static_cast<std::int32_t>(columns.size()));
    for (const auto& c : columns) {
        w.put<std::int32_t>(c.id);
        writeLongName(w, c.name);
    }
}

void ConstraintDefUnique::readBody(ByteReader& r)
{
    const auto prefix = [&r] {
        const auto p = r.get<std::int32_t>();
        // A negative or huge prefix is damage; asking for more than remains reports it.
        return p < 0 ? r.remaining() + 1 : static_cast<std::size_t>(p);
    };
    for (ObjectRef* ref : {&first, &table, &target})
        ref->id = r.get<std::int32_t>();
    for (ObjectRef* ref : {&first, &table, &target})
        ref->name = readPrefixedName(r, prefix());
    // A count of zero or less reads no columns; read always calls this on a new definition, so
    // columns starts empty.
    const auto count = r.get<std::int32_t>();
    for (std::int32_t i = 0; i < count; ++i) {
        ObjectRef c;
        c.id = r.get<std::int32_t>();
        c.name = readPrefixedName(r, prefix());
        columns.push_back(std::move(c));
    }
}

} // namespace engine
