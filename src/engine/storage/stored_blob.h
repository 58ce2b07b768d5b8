#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

// A BLOB value as stored: the bytes of its stream (the value itself when uncompressed) with
// the stream's block count and the value's length.
struct StoredBlob {
    std::int32_t blockCount = 0;
    std::int64_t size = 0;
    std::vector<std::byte> bytes;
};

} // namespace engine
