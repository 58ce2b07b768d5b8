/*
 * Ends an encoder's stream by writing the four bytes of low, and loads a decoder's first four
 * bytes as its code value.
 */
#include "engine/file/ppmd_range_coder.h"

namespace engine {

void PpmdRangeEncoder::flush()
{
    for (int i = 0; i < 4; ++i) {
        out_.push_back(static_cast<std::byte>(low_ >> 24));
        low_ <<= 8;
    }
}

PpmdRangeDecoder::PpmdRangeDecoder(std::span<const std::byte> in) : in_(in)
{
    for (int i = 0; i < 4; ++i)
        code_ = (code_ << 8) | nextByte();
}

} // namespace engine
