#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace engine {

// Compression algorithm codes as stored (one byte): 0 none, 1 zlib, 2 bzip2, 3 PPMd variant G.
enum class CompAlg : std::uint8_t { None = 0, Zlib = 1, Bzip2 = 2, Ppmd = 3 };

using Bytes = std::vector<std::byte>;

// Compresses `input` whole with `algorithm` at `mode` (zlib: deflate level; bzip2: block size in
// 100 000-byte units; PPMd: index into the order and memory tables). Returns nullopt for
// algorithm 0, an unknown algorithm, an empty input, an error of the algorithm, or an empty
// output.
std::optional<Bytes> compressBuffer(std::uint8_t algorithm, std::uint8_t mode,
                                    std::span<const std::byte> input);

// Reverses compressBuffer. `expectedSize` sizes the first output buffer (zlib, bzip2) and, for
// PPMd, whose stream has no length, bounds the output at 16 × max(expectedSize, 1 MiB). Returns
// nullopt for the same reasons, for damaged input, and for a PPMd header of another variant.
std::optional<Bytes> decompressBuffer(std::uint8_t algorithm, std::span<const std::byte> input,
                                      std::size_t expectedSize);

} // namespace engine
