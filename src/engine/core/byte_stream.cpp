/*
 * Bounds check that every ByteReader read runs before it takes bytes.
 */
#include "engine/core/byte_stream.h"

#include "engine/core/engine_error.h"

namespace engine {

void ByteReader::need(std::size_t n) const
{
    // Reading exactly the remaining bytes is allowed; for example, n = 4 with 4 left passes.
    if (n <= remaining())
        return;
    throw EngineError(code_,
                      "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, "
                      "Bytes Read = %d",
                      pos_, bytes_.size(), n, remaining());
}

} // namespace engine
