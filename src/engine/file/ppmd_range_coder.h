#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace engine {

// The carry-less range coder of PPMd variant G: 32-bit `low` and `range`, bytes leave from the
// top of `low` as soon as they can no longer change (TOP = 2^24); a range that falls below
// BOT = 2^15 is cut to the distance from `low` to the next multiple of BOT. Both sides normalise
// at the same points, so the pair stays in step without any carry propagation.
namespace ppmd_coder {

inline constexpr std::uint32_t kTop = 1u << 24;
inline constexpr std::uint32_t kBot = 1u << 15;

// Whether the top byte of `low` is settled and must leave; a range below BOT is first cut to
// the next multiple of BOT. The one normalising rule of both sides.
inline bool byteSettled(std::uint32_t low, std::uint32_t& range)
{
    if ((low ^ (low + range)) >= kTop) {
        if (range >= kBot)
            return false;
        range = (0u - low) & (kBot - 1);
    }
    return true;
}

} // namespace ppmd_coder

class PpmdRangeEncoder {
public:
    // Appends coded bytes to `out`.
    explicit PpmdRangeEncoder(std::vector<std::byte>& out) : out_(out) {}

    // Narrows the interval to [low, low + freq) of `total`.
    void encode(std::uint32_t low, std::uint32_t freq, std::uint32_t total)
    {
        range_ /= total;
        low_ += low * range_;
        range_ *= freq;
    }

    // Narrows the interval to [low, low + freq) of 2^shift.
    void encodeShift(std::uint32_t low, std::uint32_t freq, int shift)
    {
        range_ >>= shift;
        low_ += low * range_;
        range_ *= freq;
    }

    // Emits every byte that is settled and widens the range again.
    void normalize()
    {
        while (ppmd_coder::byteSettled(low_, range_)) {
            out_.push_back(static_cast<std::byte>(low_ >> 24));
            range_ <<= 8;
            low_ <<= 8;
        }
    }

    // Writes the top byte of `low` four times, shifting it out; ends the stream.
    void flush();

private:
    std::vector<std::byte>& out_;
    std::uint32_t low_ = 0;
    std::uint32_t range_ = 0xFFFFFFFFu;
};

// Reads what PpmdRangeEncoder wrote. Reading past the end of the input yields zero bytes and is
// remembered, so a caller can tell a stream that ended early from one that ended cleanly.
class PpmdRangeDecoder {
public:
    // Takes the first four bytes of `in` as the initial code value.
    explicit PpmdRangeDecoder(std::span<const std::byte> in);

    // Returns the count in [0, total) that the code value points at, or a value >= total when
    // the stream is inconsistent. Must be followed by decode().
    std::uint32_t threshold(std::uint32_t total)
    {
        range_ /= total;
        return range_ != 0 ? (code_ - low_) / range_ : total;
    }

    // Same for a total of 2^shift.
    std::uint32_t thresholdShift(int shift)
    {
        range_ >>= shift;
        return (code_ - low_) / range_;
    }

    // Removes the sub-interval [low, low + freq) chosen after threshold().
    void decode(std::uint32_t low, std::uint32_t freq)
    {
        low_ += low * range_;
        range_ *= freq;
    }

    void normalize()
    {
        while (ppmd_coder::byteSettled(low_, range_)) {
            code_ = (code_ << 8) | nextByte();
            range_ <<= 8;
            low_ <<= 8;
        }
    }

    // Number of input bytes consumed so far (including the initial four).
    std::size_t consumed() const { return pos_; }

    // True when more bytes were requested than the input holds.
    bool overrun() const { return pos_ > in_.size(); }

private:
    std::uint32_t nextByte()
    {
        const std::size_t at = pos_++;
        return at < in_.size() ? static_cast<std::uint32_t>(in_[at]) : 0u;
    }

    std::span<const std::byte> in_;
    std::size_t pos_ = 0;
    std::uint32_t low_ = 0;
    std::uint32_t range_ = 0xFFFFFFFFu;
    std::uint32_t code_ = 0;
};

} // namespace engine
