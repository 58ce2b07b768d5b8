#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "engine/file/compressed_blob_stream.h"
#include "engine/file/stream.h"
#include "engine/file/temporary_stream.h"
#include "engine/storage/field_def.h"
#include "engine/storage/stored_blob.h"

namespace engine {

// One BLOB field value as a cursor reads or writes it. The stored bytes live in a temporary
// stream of their own and are seen through a CompressedBLOBStream set up from the field
// definition (BlobBlockSize, BlobCompressionAlgorithm, BlobCompressionMode), so the field's
// settings decide how stored bytes are read, whatever wrote them. Remembers whether it was
// written to, and hands back the stored form for the BLOB manager to keep.
class BlobFieldStream : public Stream {
public:
    // A new, empty value of `field`. Throws EngineError(10418, "Stream block size = 0 is not
    // allowed") when the field's BlobBlockSize is not positive.
    explicit BlobFieldStream(const FieldDef& field);

    // The stored value `value` of `field`, positioned at its start. Throws 10418 as above,
    // EngineError(InvalidBlobSize, "Invalid blob field size") when value.size is negative, and
    // the compressed stream's errors when the bytes do not hold what the header says.
    BlobFieldStream(const FieldDef& field, const StoredBlob& value);

    std::size_t read(std::span<std::byte> buffer) override;
    std::size_t write(std::span<const std::byte> buffer) override;
    std::int64_t seek(std::int64_t position) override;
    std::int64_t position() const override { return value_->position(); }
    std::int64_t size() const override { return value_->size(); }
    void setSize(std::int64_t size) override;

    // True once write() or setSize() was called.
    bool written() const { return written_; }

    // The value's stored form now: the whole underlying bytes, the block count and the size.
    StoredBlob stored();

private:
    static CompressedStreamDescriptor descriptorFor(const FieldDef& field);

    std::unique_ptr<TemporaryStream> storedBytes_;
    std::unique_ptr<CompressedBLOBStream> value_;
    bool written_ = false;
};

} // namespace engine
