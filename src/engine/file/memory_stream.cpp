/*
 * Implements Stream over a growable byte vector with a position that may lie past the end.
 */
#include "engine/file/memory_stream.h"

#include <algorithm>
#include <cstring>

namespace engine {

std::size_t MemoryStream::read(std::span<std::byte> buffer)
{
    // A position at or past the end reads nothing.
    if (position_ >= size())
        return 0;
    const auto n = std::min(buffer.size(), static_cast<std::size_t>(size() - position_));
    std::memcpy(buffer.data(), bytes_.data() + position_, n);
    position_ += static_cast<std::int64_t>(n);
    return n;
}

std::size_t MemoryStream::write(std::span<const std::byte> buffer)
{
    if (buffer.empty())
        return 0;
    const auto end = static_cast<std::size_t>(position_) + buffer.size();
    // Example: at position 10 of a 4-byte stream, writing 2 bytes makes 12 bytes, with bytes 4 to
    // 9 zero.
    if (end > bytes_.size())
        bytes_.resize(end);
    std::memcpy(bytes_.data() + position_, buffer.data(), buffer.size());
    position_ = static_cast<std::int64_t>(end);
    return buffer.size();
}

std::int64_t MemoryStream::seek(std::int64_t position)
{
    if (position >= 0)
        position_ = position;
    return position_;
}

void MemoryStream::setSize(std::int64_t size)
{
    bytes_.resize(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)));
    // Shrinking pulls the position back to the new end.
    position_ = std::min(position_, this->size());
}

} // namespace engine
