/*
 * Wraps one BLOB field value. Its stored bytes sit in a temporary stream of its own, and the class
 * reads and writes them through a CompressedBLOBStream built from the field's block size and
 * compression settings. Reads, writes and seeks go to that compressed view. stored() copies the
 * raw underlying bytes out, together with the block count and size.
 */
#include "engine/storage/blob_field_stream.h"

#include "engine/core/engine_error.h"
#include "engine/storage/storage_error_codes.h"

namespace engine {

CompressedStreamDescriptor BlobFieldStream::descriptorFor(const FieldDef& field)
{
    // This is checked before any stream is built, so both constructors fail on a block size of
    // zero or less.
    if (field.blobBlockSize <= 0)
        throw EngineError(kStreamBlockSizeZero, "Stream block size = 0 is not allowed");
    CompressedStreamDescriptor d;
    d.blockSize = field.blobBlockSize;
    d.compAlg = field.blobCompressionAlgorithm;
    d.compMode = field.blobCompressionMode;
    return d;
}

BlobFieldStream::BlobFieldStream(const FieldDef& field)
    : storedBytes_(std::make_unique<TemporaryStream>())
{
    value_ = std::make_unique<CompressedBLOBStream>(*storedBytes_, false, true, descriptorFor(field));
}

BlobFieldStream::BlobFieldStream(const FieldDef& field, const StoredBlob& value)
    : storedBytes_(std::make_unique<TemporaryStream>())
{
    CompressedStreamDescriptor d = descriptorFor(field);
    if (value.size < 0)
        throw EngineError(errc::InvalidBlobSize, "Invalid blob field size");
    // The stored block count and size go into the descriptor, so the compressed stream knows how
    // many blocks and bytes the copied-in data holds.
    d.blockCount = value.blockCount;
    d.uncompressedSize = value.size;
    storedBytes_->writeBuffer(value.bytes);
    value_ = std::make_unique<CompressedBLOBStream>(*storedBytes_, false, false, d);
    value_->seek(0);
}

std::size_t BlobFieldStream::read(std::span<std::byte> buffer) { return value_->read(buffer); }

std::size_t BlobFieldStream::write(std::span<const std::byte> buffer)
{
    written_ = true;
    return value_->write(buffer);
}

std::int64_t BlobFieldStream::seek(std::int64_t position) { return value_->seek(position); }

void BlobFieldStream::setSize(std::int64_t size)
{
    written_ = true;
    value_->setSize(size);
}

StoredBlob BlobFieldStream::stored()
{
    StoredBlob out;
    out.blockCount = static_cast<std::int32_t>(value_->descriptor().blockCount);
    out.size = value_->size();
    out.bytes.resize(static_cast<std::size_t>(storedBytes_->size()));
    storedBytes_->seek(0);
    storedBytes_->readBuffer(out.bytes);
    return out;
}

} // namespace engine
