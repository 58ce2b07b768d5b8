/*
 * Keeps block header entries in block order, reserving storage ahead of need in widening steps,
 * and trims entries from the end.
 */
#include "engine/file/compressed_stream_block_headers_array.h"

#include <algorithm>

namespace engine {

void CompressedStreamBlockHeadersArray::reserveMore(std::size_t count)
{
    // Example with exact reserves: capacity 0 and step 10 need 1, giving room 10 and step 20;
    // needing 11 then gives room 30 and step 40.
    const std::size_t needed = entries_.size() + count;
    std::size_t room = entries_.capacity();
    while (room < needed) {
        room += step_;
        step_ = std::min(step_ * 2, kLargestStep);
    }
    entries_.reserve(room);
}

void CompressedStreamBlockHeadersArray::append(const Entry& entry)
{
    reserveMore(1);
    entries_.push_back(entry);
}

void CompressedStreamBlockHeadersArray::truncate(std::size_t count)
{
    // A count at or above size() leaves the array unchanged.
    if (count < entries_.size())
        entries_.resize(count);
}

} // namespace engine
