#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/storage/field_def.h"

namespace engine {

// Where the fields of a table's records lie, in a record buffer in memory and in a stored
// record, and the conversions between the two forms.
//
// Both forms start with the null bitmap, ceil(n / 8) bytes for n fields: field i is bit
// (i mod 8) of byte (i div 8), a set bit meaning NULL; bits beyond the last field stay set.
// Then come the fields in definition order, each at its MemoryOffset (MemorySize bytes) or
// DiskOffset (DiskSize bytes). The two sizes differ only for BLOB fields: in memory the 6-byte
// BLOB reference is followed by a 4-byte cache handle that is never stored.
class RecordLayout {
public:
    // Computes the layout and writes MemoryOffset and DiskOffset into every field of `fields`.
    // The layout keeps its own copy of what it needs; `fields` may change afterwards.
    explicit RecordLayout(FieldDefs& fields);

    std::int32_t fieldCount() const { return static_cast<std::int32_t>(fields_.size()); }
    std::int32_t bitmapSize() const { return bitmapSize_; }
    std::int32_t memoryRecordSize() const { return memoryRecordSize_; }
    std::int32_t diskRecordSize() const { return diskRecordSize_; }

    std::int32_t memoryOffset(std::int32_t field) const { return fields_[field].memoryOffset; }
    std::int32_t diskOffset(std::int32_t field) const { return fields_[field].diskOffset; }
    bool isBlobField(std::int32_t field) const { return fields_[field].blob; }

    // A fresh record buffer: every bitmap byte 0xFF (all fields NULL), every field byte 0.
    std::vector<std::byte> newRecord() const;
    void clearRecord(std::span<std::byte> memoryRecord) const;

    // Converts a memory record into a stored record of diskRecordSize() bytes: zero-filled,
    // then the bitmap and DiskSize bytes of every field.
    void toStored(std::span<const std::byte> memoryRecord, std::span<std::byte> stored) const;
    // Converts back into a memory record of memoryRecordSize() bytes: zero-filled, then the
    // bitmap and DiskSize bytes of every field (so a BLOB field's cache handle is 0).
    void toMemory(std::span<const std::byte> stored, std::span<std::byte> memoryRecord) const;

    // Null bits of a record in either form.
    static bool isNull(std::span<const std::byte> record, std::int32_t field);
    static void setNull(std::span<std::byte> record, std::int32_t field, bool null);

private:
    struct Placement {
        std::int32_t memoryOffset;
        std::int32_t diskOffset;
        std::int32_t diskSize;
        bool blob;
    };

    std::vector<Placement> fields_;
    std::int32_t bitmapSize_ = 0;
    std::int32_t memoryRecordSize_ = 0;
    std::int32_t diskRecordSize_ = 0;
};

} // namespace engine
