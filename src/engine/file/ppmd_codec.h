#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace engine {

// Parameters of a PPMd variant G stream.
struct PpmdParams {
    int order;       // 1..16
    int memoryMiB;   // 1..256

    friend bool operator==(const PpmdParams&, const PpmdParams&) = default;
};

// The order and memory of compression mode 1..9; nullopt for any other mode.
std::optional<PpmdParams> ppmdParamsForMode(int mode);

// The 4-byte little-endian header word: (order − 1) + (memory − 1) × 16 + 0x6000 (variant G).
std::uint32_t ppmdHeaderWord(PpmdParams params);

// The parameters of a header word; nullopt unless it names variant G.
std::optional<PpmdParams> parsePpmdHeaderWord(std::uint32_t word);

// The header followed by the coded stream of `input` (which may be empty) and its end marker.
// Throws std::bad_alloc when the model heap cannot be reserved.
std::vector<std::byte> ppmdCompress(PpmdParams params, std::span<const std::byte> input);

// Reverses ppmdCompress. Returns nullopt for a header of another variant, a damaged or
// truncated stream, bytes left over after the end marker, or output that would grow beyond
// `maxOutput` bytes.
std::optional<std::vector<std::byte>> ppmdDecompress(std::span<const std::byte> input,
                                                     std::size_t maxOutput);

} // namespace engine
