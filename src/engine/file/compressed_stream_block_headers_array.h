#pragma once

#include "engine/file/compressed_block_header.h"

#include <vector>

namespace engine {

// The headers of a compressed stream's blocks, in block order, each with the position of the
// header in the underlying stream. Room is added in steps that double from 10 up to 10000
// entries, so long streams do not reallocate per block.
class CompressedStreamBlockHeadersArray {
public:
    struct Entry {
        CompressedBlockHeader header;
        std::int64_t position = 0;   // of the header in the underlying stream
    };

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    std::size_t capacity() const { return entries_.capacity(); }

    const Entry& operator[](std::size_t block) const { return entries_[block]; }
    Entry& operator[](std::size_t block) { return entries_[block]; }
    const Entry& back() const { return entries_.back(); }

    // Makes room for `count` more entries beyond size().
    void reserveMore(std::size_t count);
    void append(const Entry& entry);
    // Keeps the first `count` entries.
    void truncate(std::size_t count);
    void clear() { entries_.clear(); }

private:
    static constexpr std::size_t kFirstStep = 10;
    static constexpr std::size_t kLargestStep = 10000;

    std::vector<Entry> entries_;
    std::size_t step_ = kFirstStep;
};

} // namespace engine
