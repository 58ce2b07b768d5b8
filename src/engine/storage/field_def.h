#pragma once

#include <cstdint>
#include <limits>

#include "engine/core/byte_stream.h"
#include "engine/storage/data_types.h"
#include "engine/storage/meta_object_defs.h"
#include "engine/storage/variant.h"

namespace engine {

// One field of a table: its types and size, BLOB compression settings, autoinc settings and
// default value, plus the offsets the record layout gives it.
struct FieldDef : MetaObjectDef {
    static constexpr std::int32_t kDefaultBlobBlockSize = 102400;

    BaseType baseType = 0;
    DataType dataType = 0;
    std::int32_t size = 0;
    std::uint8_t blobCompressionAlgorithm = 0;
    std::uint8_t blobCompressionMode = 0;
    std::int32_t blobBlockSize = kDefaultBlobBlockSize;
    std::int64_t autoincIncrement = 1;
    std::int64_t autoincInitialValue = 0;
    std::int64_t autoincMinValue = 0;
    std::int64_t autoincMaxValue = std::numeric_limits<std::int64_t>::max();
    bool autoincCycled = false;
    Variant defaultValue;

    // Set by the record layout; not stored.
    std::int32_t memoryOffset = 0;
    std::int32_t diskOffset = 0;

    // Declares the field as DataType `d` of `declaredSize`; the storage type follows.
    // Throws "Unsupported data type '%s'".
    void setType(DataType d, std::int32_t declaredSize);

    std::int32_t memorySize() const { return engine::memorySize(baseType, size); }
    std::int32_t diskSize() const { return engine::diskSize(baseType, size); }
    bool isBlob() const { return isBlobType(baseType); }
    bool isAutoinc() const { return isAutoincType(dataType); }

    // Stored form after the definition header (see table_metadata.h).
    void write(ByteWriter& w) const;
    static FieldDef read(ByteReader& r);
};

using FieldDefs = MetaObjectDefs<FieldDef>;

// Writes and reads the common definition header: NameLength (uint8), Name, ObjectID (int32).
void writeDefHeader(ByteWriter& w, const MetaObjectDef& d);
void readDefHeader(ByteReader& r, MetaObjectDef& d);

} // namespace engine
