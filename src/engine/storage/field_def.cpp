/*
 * Writes field definitions and the shared name/id header into a byte stream, and reads them back
 * in exactly the same order. The BLOB compression fields are present only for BLOB base types, so
 * reading must take the base type first, as writing did. The layout offsets are not part of the
 * stored form.
 */
#include "engine/storage/field_def.h"

#include <algorithm>

namespace engine {

void writeDefHeader(ByteWriter& w, const MetaObjectDef& d)
{
    // Names longer than 255 bytes are cut so that the length fits the uint8 prefix. For example, a
    // 300-byte name stores 255 bytes and reads back as 255 bytes.
    const std::size_t n = std::min<std::size_t>(d.name.size(), 255);
    w.put<std::uint8_t>(static_cast<std::uint8_t>(n));
    w.putText(std::string_view(d.name).substr(0, n));
    w.put<std::int32_t>(d.objectId);
}

void readDefHeader(ByteReader& r, MetaObjectDef& d)
{
    // The length byte is read first and then that many bytes of text.
    d.name = r.getText(r.get<std::uint8_t>());
    d.objectId = r.get<std::int32_t>();
}

void FieldDef::setType(DataType d, std::int32_t declaredSize)
{
    // The storage type is derived from the declared type. Both are kept, and both are written.
    baseType = baseTypeOf(d);
    dataType = d;
    size = declaredSize;
}

void FieldDef::write(ByteWriter& w) const
{
    w.put<std::uint8_t>(baseType);
    w.put<std::uint8_t>(dataType);
    w.put<std::int32_t>(size);
    if (isBlob()) {
        w.put<std::uint8_t>(blobCompressionAlgorithm);
        w.put<std::uint8_t>(blobCompressionMode);
        w.put<std::int32_t>(blobBlockSize);
    }
    w.put<std::int64_t>(autoincIncrement);
    w.put<std::int64_t>(autoincInitialValue);
    w.put<std::int64_t>(autoincMinValue);
    w.put<std::int64_t>(autoincMaxValue);
    w.putFlag(autoincCycled);
    defaultValue.write(w);
}

FieldDef FieldDef::read(ByteReader& r)
{
    FieldDef f;
    f.baseType = r.get<std::uint8_t>();
    f.dataType = r.get<std::uint8_t>();
    f.size = r.get<std::int32_t>();
    // The test uses the base type read just above. A non-BLOB field keeps the default compression
    // settings and a block size of 102400.
    if (f.isBlob()) {
        f.blobCompressionAlgorithm = r.get<std::uint8_t>();
        f.blobCompressionMode = r.get<std::uint8_t>();
        f.blobBlockSize = r.get<std::int32_t>();
    }
    f.autoincIncrement = r.get<std::int64_t>();
    f.autoincInitialValue = r.get<std::int64_t>();
    f.autoincMinValue = r.get<std::int64_t>();
    f.autoincMaxValue = r.get<std::int64_t>();
    f.autoincCycled = r.getFlag();
    // The default value comes last, matching write(), and consumes whatever its own stored form
    // takes.
    f.defaultValue = Variant::read(r);
    return f;
}

} // namespace engine
