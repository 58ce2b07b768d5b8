/*
 * Presents BLOB content as a seekable stream over an underlying Stream, in one of two layouts: raw
 * bytes at startPosition, or a chain of compressed blocks, each after a CompressedBlockHeader. For
 * the chain, the constructor walks the headers into headers_ and totals the sizes. read maps a
 * position to a block, decompresses it, checks its CRC and caches one decoded block. Writes only
 * append: a partial last block is read, merged, compressed again and rewritten at its header
 * position, and new blocks follow it. setSize grows the content with zeros or cuts blocks, and
 * desc_ is kept in step with headers_ throughout.
 */
#include "engine/file/compressed_blob_stream.h"

#include "engine/core/crc32.h"
#include "engine/core/engine_error.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

namespace engine {

namespace {

constexpr std::int64_t kHeaderSize = CompressedBlockHeader::kSize;

constexpr const char* kSeekFailed = "Cannot set stream position to %d. Position = %d, Size = %d";
constexpr const char* kTooSmall = "Stream size = %d too small. Should be at least = %d";
constexpr const char* kShortRead =
    "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d";
constexpr const char* kShortWrite =
    "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d";
constexpr const char* kInvalidSize = "Invalid stream size = %d. Should be = %d";
constexpr const char* kLengthDiffers =
    "Decompress buffer failed. UncompSize = %d, Header.UncompSize = %d";

// Moves `s` to `target`; throws EngineError(code) when it does not get there.
void seekTo(Stream& s, std::int64_t target, std::int32_t code)
{
    // seek returns the position it reached, so any other value means failure.
    if (s.seek(target) != target)
        throw EngineError(code, kSeekFailed, target, s.position(), s.size());
}

// Writes all of `bytes` at the position of `s`; throws EngineError(code) when it falls short.
void writeAll(Stream& s, std::span<const std::byte> bytes, std::int32_t code)
{
    // The start position is taken before the write, so the error reports where the write began.
    const std::int64_t at = s.position();
    const std::size_t put = s.write(bytes);
    if (put != bytes.size())
        throw EngineError(code, kShortWrite, at, s.size(), bytes.size(), put);
}

} // namespace

CompressedBLOBStream::CompressedBLOBStream(Stream& underlying, bool tolerant, bool isNew,
                                           const CompressedStreamDescriptor& descriptor)
    : underlying_(underlying), tolerant_(tolerant), desc_(descriptor)
{
    // loadHeaders requires the underlying position to be exactly startPosition.
    seekTo(underlying_, desc_.startPosition, 10103);
    if (isNew) {
        desc_.blockCount = 0;
        desc_.uncompressedSize = 0;
        // A new compressed stream without a block size gets the default for its compression mode.
        if (compressed() && desc_.blockSize == 0)
            desc_.blockSize = defaultBlockSize(desc_.compMode);
    }
    if (!compressed()) {
        size_ = desc_.uncompressedSize;
        const std::int64_t end = desc_.startPosition + size_;
        // Tolerant mode accepts an underlying stream shorter than the recorded content.
        if (!tolerant_ && underlying_.size() < end)
            throw EngineError(10081, kTooSmall, underlying_.size(), end);
        return;
    }
    // blockSize is a divisor in read, append and truncate, so it must be positive.
    if (desc_.blockSize <= 0)
        throw EngineError(kStreamBlockSizeZero, "Stream block size = 0 is not allowed");
    loadHeaders();
}

void CompressedBLOBStream::loadHeaders()
{
    if (underlying_.position() != desc_.startPosition)
        throw EngineError(10080, kSeekFailed, desc_.startPosition, underlying_.position(),
                          underlying_.size());
    // Each header is reached through the previous header's nextHeaderOffset, not by assuming the
    // headers lie back to back.
    for (std::int64_t block = 0; block < desc_.blockCount; ++block) {
        const std::int64_t at = underlying_.position();
        std::array<std::byte, kHeaderSize> raw{};
        if (underlying_.size() - at < kHeaderSize || underlying_.read(raw) != raw.size()) {
            // Tolerant mode keeps the headers read so far. For example, blockCount 5 with only 3
            // readable headers becomes 3.
            if (tolerant_) {
                desc_.blockCount = block;
                break;
            }
            throw EngineError(10082, kTooSmall, underlying_.size(), at + kHeaderSize);
        }
        const auto header = CompressedBlockHeader::read(raw);
        size_ += header.uncompSize;
        compressedSize_ += header.compSize;
        headers_.append({header, at});
        // A failed seek throws even in tolerant mode.
        seekTo(underlying_, at + header.nextHeaderOffset, 10083);
    }
    checkLayout();
    // The recorded size is replaced by the sum over the headers.
    desc_.uncompressedSize = size_;
}

// Reading maps position p to block p div blockSize, which holds only when every block but the
// last is full; a header saying otherwise is damaged.
void CompressedBLOBStream::checkLayout() const
{
    for (std::size_t i = 0; i < headers_.size(); ++i) {
        const std::int32_t length = headers_[i].header.uncompSize;
        const bool last = i + 1 == headers_.size();
        // With blockSize 4096, blocks of 4096, 4096 and 100 pass. Blocks of 4096, 100 and 4096
        // fail, and so does an empty last block.
        if (last ? (length < 1 || length > desc_.blockSize) : length != desc_.blockSize)
            throw EngineError(10088, kLengthDiffers, desc_.blockSize, length);
    }
}

std::size_t CompressedBLOBStream::read(std::span<std::byte> buffer)
{
    if (!compressed()) {
        // The underlying stream is positioned afresh on every call, because the position of the
        // underlying stream is not relied on between calls.
        if (position_ >= size_ || underlying_.seek(desc_.startPosition + position_) !=
                                      desc_.startPosition + position_)
            return 0;
        const auto count = std::min<std::int64_t>(static_cast<std::int64_t>(buffer.size()),
                                                  size_ - position_);
        const std::size_t got = underlying_.read(buffer.first(static_cast<std::size_t>(count)));
        // The position follows what the underlying stream actually reached.
        position_ = underlying_.position() - desc_.startPosition;
        return got;
    }
    if (buffer.empty() || position_ >= size_)
        return 0;
    const std::int64_t blockSize = desc_.blockSize;
    // With blockSize 4096, position 5000 gives block 1 at offset 904.
    auto block = static_cast<std::size_t>(position_ / blockSize);
    std::size_t done = 0;
    while (position_ < size_ && done < buffer.size()) {
        const auto content = readBlock(block);
        const std::int64_t offset = position_ % blockSize;
        // Takes the smallest of three amounts: the rest of the block, the rest of the buffer and
        // the rest of the content.
        const std::int64_t n = std::min({blockSize - offset,
                                         static_cast<std::int64_t>(buffer.size() - done),
                                         size_ - position_});
        if (n <= 0)
            throw EngineError(10090, "Cannot read from stream. ReadSize = %d", n);
        std::memcpy(buffer.data() + done, content.data() + offset, static_cast<std::size_t>(n));
        position_ += n;
        done += static_cast<std::size_t>(n);
        // After the first block the position lies on a block boundary, so later offsets are 0.
        ++block;
    }
    return done;
}

std::span<const std::byte> CompressedBLOBStream::readBlock(std::size_t block)
{
    if (block == currentBlock_)
        return currentContent_;
    const auto& [header, headerPosition] = headers_[block];
    const std::int64_t at = headerPosition + kHeaderSize;
    std::size_t got = 0;
    // compSize must be positive and fit in the remaining underlying bytes before packed_ is
    // resized, so a damaged header cannot request more than the stream holds.
    if (header.compSize > 0 && header.compSize <= underlying_.size() - at &&
        underlying_.seek(at) == at) {
        packed_.resize(static_cast<std::size_t>(header.compSize));
        got = underlying_.read(packed_);
    }
    if (header.compSize <= 0 || got != static_cast<std::size_t>(header.compSize))
        throw EngineError(10086, kShortRead, at, underlying_.size(), header.compSize, got);

    auto content = decompressBuffer(desc_.compAlg, packed_, static_cast<std::size_t>(header.uncompSize));
    if (!content)
        throw EngineError(10087, "Decompress buffer failed. CompAlg = %d, InSize = %d, OutSize = %d",
                          desc_.compAlg, header.compSize, header.uncompSize);
    // Both the decompressed length and the CRC must match the header.
    if (content->size() != static_cast<std::size_t>(header.uncompSize))
        throw EngineError(10088, kLengthDiffers, content->size(), header.uncompSize);
    const std::uint32_t crc = calcCrc32(*content);
    if (crc != header.crc32)
        throw EngineError(10089, "Decompress buffer failed. CheckSum = %d, Header.Crc32 = %d", crc,
                          header.crc32);
    // The cache changes only after every check has passed.
    currentContent_ = std::move(*content);
    currentBlock_ = block;
    return currentContent_;
}

CompressedBLOBStream::PackedBlock CompressedBLOBStream::packBlock(std::span<const std::byte> content) const
{
    PackedBlock packed;
    packed.header.uncompSize = static_cast<std::int32_t>(content.size());
    packed.header.crc32 = calcCrc32(content);
    auto data = compressBuffer(desc_.compAlg, desc_.compMode, content);
    // The bound keeps kHeaderSize + compSize within int32 for nextHeaderOffset.
    if (!data || data->size() > INT_MAX - kHeaderSize)
        throw EngineError(10085,
                          "Compress buffer failed. CompAlg = %d, CompMode = %d, InSize = %d, OutSize = %d",
                          desc_.compAlg, desc_.compMode, content.size(), data ? data->size() : 0);
    packed.data = std::move(*data);
    packed.header.compSize = static_cast<std::int32_t>(packed.data.size());
    // The next header follows the data directly, so written blocks lie back to back.
    packed.header.nextHeaderOffset = kHeaderSize + packed.header.compSize;
    return packed;
}

void CompressedBLOBStream::writeBlock(std::size_t block, std::span<const std::byte> content,
                                      std::int64_t headerPosition)
{
    // The block is packed before seeking, so a compression failure leaves the underlying stream
    // untouched.
    const PackedBlock packed = packBlock(content);
    seekTo(underlying_, headerPosition, 10099);
    std::array<std::byte, kHeaderSize> raw{};
    packed.header.write(raw);
    writeAll(underlying_, raw, 10100);
    writeAll(underlying_, packed.data, 10101);
    // The block is recorded only after both writes have succeeded.
    recordBlock(block, packed.header, headerPosition, content);
}

void CompressedBLOBStream::recordBlock(std::size_t block, const CompressedBlockHeader& header,
                                       std::int64_t headerPosition,
                                       std::span<const std::byte> content)
{
    if (block < headers_.size()) {
        // When a block is replaced, its old sizes are taken off the totals before the new ones are
        // added.
        size_ -= headers_[block].header.uncompSize;
        compressedSize_ -= headers_[block].header.compSize;
        headers_[block] = {header, headerPosition};
    } else {
        headers_.append({header, headerPosition});
    }
    size_ += header.uncompSize;
    compressedSize_ += header.compSize;
    desc_.blockCount = static_cast<std::int64_t>(headers_.size());
    desc_.uncompressedSize = size_;
    // Only a partial last block is read again soon (by the next append); keep a copy of it.
    if (content.size() < static_cast<std::size_t>(desc_.blockSize)) {
        currentContent_.assign(content.begin(), content.end());
        currentBlock_ = block;
    } else if (currentBlock_ == block) {
        // A full block replacing the cached one is not copied, so the cache index is dropped.
        currentBlock_ = kNoBlock;
    }
}

void CompressedBLOBStream::dropBlocksFrom(std::size_t block)
{
    // For example, block 2 of 5 keeps blocks 0 and 1 and takes the sizes of blocks 2-4 off the
    // totals.
    for (std::size_t i = block; i < headers_.size(); ++i) {
        size_ -= headers_[i].header.uncompSize;
        compressedSize_ -= headers_[i].header.compSize;
    }
    headers_.truncate(block);
    desc_.blockCount = static_cast<std::int64_t>(headers_.size());
    desc_.uncompressedSize = size_;
    // The cache is dropped if it held a dropped block.
    if (currentBlock_ != kNoBlock && currentBlock_ >= block)
        currentBlock_ = kNoBlock;
}

std::size_t CompressedBLOBStream::write(std::span<const std::byte> buffer)
{
    if (!compressed())
        return writeRaw(buffer);
    // Compressed content is write-once except at its end: a write before the end returns 0.
    if (buffer.empty() || position_ < size_)
        return 0;
    if (position_ > size_)
        fillGapTo(position_);
    return append(buffer);
}

std::size_t CompressedBLOBStream::writeRaw(std::span<const std::byte> buffer)
{
    const std::int64_t at = desc_.startPosition + position_;
    if (buffer.empty() || underlying_.seek(at) != at)
        return 0;
    const std::size_t put = underlying_.write(buffer);
    position_ = underlying_.position() - desc_.startPosition;
    // The size grows only when the write goes past the old end.
    size_ = std::max(size_, position_);
    desc_.uncompressedSize = size_;
    return put;
}

void CompressedBLOBStream::fillGapTo(std::int64_t position)
{
    // In compressed mode setSize goes through extend, which appends zero blocks.
    setSize(position);
    if (size_ != position)
        throw EngineError(10092, kInvalidSize, size_, position);
    if (seek(position) != position)
        throw EngineError(10091, kSeekFailed, position, position_, size_);
}

// Called at the end of the content. Every block is recorded as soon as it is written, and the
// position follows the size, so a failure leaves the blocks written so far as the content.
std::size_t CompressedBLOBStream::append(std::span<const std::byte> buffer)
{
    const std::int64_t blockSize = desc_.blockSize;
    std::size_t done = 0;
    // Fills the partial last block first. With blockSize 4096 and size_ 5000, filled is 904, the
    // last block is index 1 and up to 3192 bytes are added. A positive filled means size_ > 0, so
    // headers_ is not empty.
    if (const std::int64_t filled = size_ % blockSize; filled > 0) {
        const std::size_t last = headers_.size() - 1;
        const auto take = static_cast<std::size_t>(std::min<std::int64_t>(
            static_cast<std::int64_t>(buffer.size()), blockSize - filled));
        Bytes content;
        content.reserve(static_cast<std::size_t>(filled) + take);
        const auto old = readBlock(last);
        content.insert(content.end(), old.begin(), old.end());
        content.insert(content.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(take));
        writeBlock(last, content, headers_[last].position);
        // The position follows the size after each rewrite.
        position_ = size_;
        done = take;
    }
    if (done == buffer.size())
        return done;

    std::int64_t headerPosition = desc_.startPosition;
    if (!headers_.empty())
        headerPosition = headers_.back().position + headers_.back().header.nextHeaderOffset;
    const std::size_t left = buffer.size() - done;
    // Room for the remaining blocks, rounded up. For example, 10000 bytes with blockSize 4096
    // gives 3.
    headers_.reserveMore((left + static_cast<std::size_t>(blockSize) - 1) /
                         static_cast<std::size_t>(blockSize));
    while (done < buffer.size()) {
        const auto n = std::min(buffer.size() - done, static_cast<std::size_t>(blockSize));
        // The index headers_.size() makes recordBlock append a new entry.
        writeBlock(headers_.size(), buffer.subspan(done, n), headerPosition);
        position_ = size_;
        headerPosition += headers_.back().header.nextHeaderOffset;
        done += n;
    }
    return done;
}

std::int64_t CompressedBLOBStream::seek(std::int64_t position)
{
    // Negative positions become 0.
    position = std::max<std::int64_t>(position, 0);
    if (compressed()) {
        // Compressed seeks accept any position, even past the end: read then returns 0, and write
        // fills the gap.
        position_ = position;
        return position_;
    }
    // In raw mode the underlying stream decides where the position lands.
    const std::int64_t at = underlying_.seek(desc_.startPosition + position);
    position_ = std::max<std::int64_t>(at - desc_.startPosition, 0);
    return position_;
}

void CompressedBLOBStream::setSize(std::int64_t size)
{
    size = std::max<std::int64_t>(size, 0);
    if (!compressed()) {
        const std::int64_t end = desc_.startPosition + size;
        // Raw mode resizes the underlying stream to startPosition + size.
        underlying_.setSize(end);
        if (underlying_.size() != end)
            throw EngineError(10093, kInvalidSize, underlying_.size(), end);
        size_ = size;
    } else if (size > size_) {
        extend(size);
    } else if (size < size_) {
        truncate(size);
    }
    desc_.uncompressedSize = size_;
    // The position never stays past the new end.
    position_ = std::min(position_, size_);
}

void CompressedBLOBStream::extend(std::int64_t newSize)
{
    // Puts the position at the end, so each write below appends and does not come back here
    // through fillGapTo.
    seek(size_);
    const std::int64_t extension = newSize - size_;
    if (extension <= 0)
        throw EngineError(10098,
                          "Invalid extension size. NewSize = %d, UncompressedSize = %d, ExtensionSize = %d",
                          newSize, size_, extension);
    // Pieces end on block boundaries, so each block is compressed once.
    const std::int64_t blockSize = desc_.blockSize;
    // min(blockSize, extension) bytes is enough, because no piece exceeds either bound.
    const Bytes zeros(static_cast<std::size_t>(std::min(blockSize, extension)));
    while (size_ < newSize) {
        // With blockSize 4096, size_ 5000 and newSize 10000, the first piece is 3192 bytes, which
        // brings size_ to 8192; the next piece is 1808 bytes.
        const std::int64_t piece = std::min(newSize - size_, blockSize - size_ % blockSize);
        const std::int64_t at = position_;
        const std::size_t put = write(std::span(zeros).first(static_cast<std::size_t>(piece)));
        if (put != static_cast<std::size_t>(piece))
            throw EngineError(10097, kShortWrite, at, size_, piece, put);
    }
}

void CompressedBLOBStream::truncate(std::int64_t newSize)
{
    const std::int64_t blockSize = desc_.blockSize;
    // With blockSize 4096, newSize 5000 gives kept = 1 and rest = 904. newSize 8192 gives kept = 2
    // and rest = 0.
    const auto kept = static_cast<std::size_t>(newSize / blockSize);
    const auto rest = static_cast<std::size_t>(newSize % blockSize);
    if (rest == 0) {
        // The underlying bytes after the last kept block stay; appends overwrite them.
        dropBlocksFrom(kept);
        return;
    }
    const auto oldContent = readBlock(kept);
    // The kept bytes are copied and packed before dropBlocksFrom and recordBlock change the cache
    // that oldContent points into.
    const Bytes content(oldContent.begin(), oldContent.begin() + static_cast<std::ptrdiff_t>(rest));
    const PackedBlock packed = packBlock(content);
    const std::int64_t headerPosition = headers_[kept].position;
    dropBlocksFrom(kept);

    // Unlike the rest == 0 case, the underlying stream is cut at the shortened block's header,
    // which removes the bytes of the dropped blocks.
    underlying_.setSize(headerPosition);
    if (underlying_.size() != headerPosition)
        throw EngineError(10093, kInvalidSize, underlying_.size(), headerPosition);
    seekTo(underlying_, underlying_.size(), 10094);
    std::array<std::byte, kHeaderSize> raw{};
    packed.header.write(raw);
    if (underlying_.write(raw) != raw.size())
        throw EngineError(10095, "Error writing to stream");
    if (underlying_.write(packed.data) != packed.data.size())
        throw EngineError(10096, "Error writing to stream");
    // The shortened block goes back at the same index, and, being partial, it becomes the cached
    // block.
    recordBlock(kept, packed.header, headerPosition, content);
}

float CompressedBLOBStream::compressionRate() const
{
    if (!compressed() || size_ <= 0)
        return 0.0f;
    // The percentage saved. For example, 10000 bytes stored in 2500 gives 75. The result is
    // negative when compression made the data larger.
    return static_cast<float>((1.0 - static_cast<double>(compressedSize_) / static_cast<double>(size_)) * 100.0);
}

} // namespace engine
