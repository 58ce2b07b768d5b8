/*
 * Implements the exact-length read and write wrappers and the whole-content copy of every stream:
 * saveToStream and loadFromStream lock both streams, check the block size, position the streams
 * and run copyContent, which moves the bytes through readBuffer and writeBuffer so that any short
 * transfer throws.
 */
#include "engine/file/stream.h"

#include "engine/core/engine_error.h"

#include <algorithm>
#include <vector>

namespace engine {

namespace {

constexpr const char* kShortReadFormat =
    "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d";
constexpr const char* kShortWriteFormat =
    "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d";

} // namespace

void Stream::readBuffer(std::span<std::byte> buffer)
{
    // Taken before the read, so the error reports where the read began.
    const std::int64_t at = position();
    const std::size_t got = read(buffer);
    if (got != buffer.size())
        throw EngineError(kStreamShortRead, kShortReadFormat, at, size(), buffer.size(), got);
}

void Stream::writeBuffer(std::span<const std::byte> buffer)
{
    const std::int64_t at = position();
    const std::size_t put = write(buffer);
    if (put != buffer.size())
        throw EngineError(kStreamShortWrite, kShortWriteFormat, at, size(), buffer.size(), put);
}

void Stream::saveToStream(Stream& target)
{
    // scoped_lock takes both locks without deadlock when two threads copy between the same pair of
    // streams in opposite directions.
    std::scoped_lock both(mutex_, target.mutex_);
    if (blockSize_ <= 0)
        throw EngineError(kStreamBlockSizeZero, "Stream block size = 0 is not allowed");
    reportProgress(0);
    seek(0);
    copyContent(*this, target);
    reportProgress(100);
}

void Stream::loadFromStream(Stream& source)
{
    std::scoped_lock both(mutex_, source.mutex_);
    if (blockSize_ <= 0)
        throw EngineError(kStreamBlockSizeZero, "Stream block size = 0 is not allowed");
    reportProgress(0);
    // Truncating first leaves no old bytes beyond the copied content.
    setSize(0);
    seek(0);
    source.seek(0);
    copyContent(source, *this);
    seek(0);
    reportProgress(100);
}

void Stream::copyContent(Stream& from, Stream& to)
{
    // The buffer is no larger than what is left: copying 300 bytes allocates 300, an exhausted
    // source allocates none.
    std::vector<std::byte> block(static_cast<std::size_t>(
        std::min<std::int64_t>(blockSize_, std::max<std::int64_t>(from.size() - from.position(), 0))));
    // With 250,000 bytes left and the default block of 102,400 the pieces are 102,400, 102,400 and
    // 45,200.
    for (std::int64_t left = from.size() - from.position(); left > 0;) {
        const auto piece = std::span(block).first(static_cast<std::size_t>(
            std::min<std::int64_t>(left, static_cast<std::int64_t>(block.size()))));
        from.readBuffer(piece);
        to.writeBuffer(piece);
        left -= static_cast<std::int64_t>(piece.size());
    }
}

void Stream::reportProgress(int percent)
{
    if (progress_)
        progress_(percent);
}

} // namespace engine
