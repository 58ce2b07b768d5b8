/*
 * Compresses and decompresses whole buffers in one call with zlib, bzip2 or PPMd, chosen by the
 * stored algorithm code. compressBuffer and decompressBuffer pass lambdas for the three codecs to
 * runAlgorithm, which rejects empty input and empty output and runs only the one lambda matching
 * the code. Each codec turns a library error, an input too long for the libraries' unsigned
 * counters, or (for PPMd) a failed allocation into nullopt, so callers see every failure the same
 * way.
 */
#include "engine/file/compression.h"

#include <bzlib.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <new>

#include "engine/file/ppmd_codec.h"

namespace engine {

namespace {

constexpr std::size_t kGrowStep = 256;

std::optional<Bytes> zlibCompress(int level, std::span<const std::byte> in)
{
    // zlib counts input bytes in an unsigned int, so a longer input cannot be passed in one piece
    // and is refused.
    if (in.size() > UINT_MAX)
        return std::nullopt;
    z_stream z{};
    if (deflateInit(&z, std::clamp(level, 0, 9)) != Z_OK)
        return std::nullopt;
    // deflateBound sizes the buffer for the whole result, so the loop normally runs once; it grows
    // by 256 bytes only when deflate fills the buffer anyway.
    Bytes out(deflateBound(&z, static_cast<uLong>(in.size())));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    int rc = Z_OK;
    // With Z_FINISH, deflate returns Z_OK while it still needs output space and Z_STREAM_END when
    // done; any other code ends the loop and becomes nullopt.
    while (rc == Z_OK) {
        if (z.total_out == out.size())
            out.resize(out.size() + kGrowStep);
        z.next_out = reinterpret_cast<Bytef*>(out.data() + z.total_out);
        z.avail_out = static_cast<uInt>(out.size() - z.total_out);
        rc = deflate(&z, Z_FINISH);
    }
    // The resize and deflateEnd also run on failure, so the zlib state is released on every path.
    out.resize(z.total_out);
    deflateEnd(&z);
    if (rc != Z_STREAM_END)
        return std::nullopt;
    return out;
}

std::optional<Bytes> zlibDecompress(std::span<const std::byte> in, std::size_t expected)
{
    if (in.size() > UINT_MAX)
        return std::nullopt;
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return std::nullopt;
    // The expected size is only a first guess: with expected 0, a 700-byte result grows the buffer
    // 256 → 512 → 1024, then trims it to 700.
    Bytes out(std::max<std::size_t>(expected, kGrowStep));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
        if (z.total_out == out.size())
            out.resize(out.size() * 2);
        z.next_out = reinterpret_cast<Bytef*>(out.data() + z.total_out);
        // The output window is clamped to UINT_MAX, so a larger buffer is filled over several
        // inflate calls.
        z.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size() - z.total_out, UINT_MAX));
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc == Z_BUF_ERROR && z.avail_in == 0)
            break;   // input ended before the stream did
    }
    out.resize(z.total_out);
    inflateEnd(&z);
    if (rc != Z_STREAM_END)
        return std::nullopt;
    return out;
}

std::optional<Bytes> bzip2Compress(int blockSize, std::span<const std::byte> in)
{
    if (in.size() > UINT_MAX)
        return std::nullopt;
    // bzip2's documented worst case: 1% larger plus 600 bytes.
    auto cap = static_cast<unsigned>(in.size() + in.size() / 100 + 600);
    Bytes out(cap);
    const int rc = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &cap,
                                            reinterpret_cast<char*>(const_cast<std::byte*>(in.data())),
                                            static_cast<unsigned>(in.size()),
                                            std::clamp(blockSize, 1, 9), 0, 0);
    if (rc != BZ_OK)
        return std::nullopt;
    // On success bzlib stores the real compressed length in cap.
    out.resize(cap);
    return out;
}

std::optional<Bytes> bzip2Decompress(std::span<const std::byte> in, std::size_t expected)
{
    if (in.size() > UINT_MAX)
        return std::nullopt;
    bz_stream s{};
    if (BZ2_bzDecompressInit(&s, 0, 0) != BZ_OK)
        return std::nullopt;
    // Same doubling as for zlib, starting from at least 256 bytes.
    Bytes out(std::max<std::size_t>(expected, kGrowStep));
    std::size_t done = 0;
    s.next_in = reinterpret_cast<char*>(const_cast<std::byte*>(in.data()));
    s.avail_in = static_cast<unsigned>(in.size());
    int rc = BZ_OK;
    while (rc == BZ_OK) {
        if (done == out.size())
            out.resize(out.size() * 2);
        s.next_out = reinterpret_cast<char*>(out.data() + done);
        const auto room = static_cast<unsigned>(std::min<std::size_t>(out.size() - done, UINT_MAX));
        s.avail_out = room;
        rc = BZ2_bzDecompress(&s);
        // done advances by what this call wrote: the room offered minus what is left.
        done += room - s.avail_out;
        // With no input left, BZ2_bzDecompress keeps returning BZ_OK without producing output, so
        // without this break the loop would never end.
        if (rc == BZ_OK && s.avail_in == 0 && s.avail_out > 0)
            break;   // input ended before the stream did
    }
    BZ2_bzDecompressEnd(&s);
    if (rc != BZ_STREAM_END)
        return std::nullopt;
    out.resize(done);
    return out;
}

std::optional<Bytes> ppmdCompressMode(int mode, std::span<const std::byte> in)
{
    const auto params = ppmdParamsForMode(mode);
    // A mode with no parameters fails without compressing.
    if (!params)
        return std::nullopt;
    try {
        return ppmdCompress(*params, in);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

// A PPMd stream carries no length, and a damaged one may code long runs in few bytes, so the
// output is bounded by a generous multiple of the caller's expected size.
std::optional<Bytes> ppmdDecompressBounded(std::span<const std::byte> in, std::size_t expected)
{
    // Example: expected 100000 gives a limit of 1 MiB × 16 = 16 MiB; expected 4 MiB gives 64 MiB.
    constexpr std::size_t kFloor = std::size_t{1} << 20;
    constexpr std::size_t kFactor = 16;
    const std::size_t limit = std::max(expected, kFloor) * kFactor;
    try {
        return ppmdDecompress(in, limit);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

// Runs `zlib`, `bzip2` or `ppmd` for the algorithm; an unknown algorithm, an empty input or an
// empty result is a failure.
template <class Zlib, class Bzip2, class Ppmd>
std::optional<Bytes> runAlgorithm(std::uint8_t algorithm, std::span<const std::byte> input, Zlib zlib,
                                  Bzip2 bzip2, Ppmd ppmd)
{
    // Empty input fails before any codec runs; algorithm 0 and codes above 3 fall to the default
    // case.
    if (input.empty())
        return std::nullopt;
    std::optional<Bytes> out;
    switch (static_cast<CompAlg>(algorithm)) {
    case CompAlg::Zlib:
        out = zlib();
        break;
    case CompAlg::Bzip2:
        out = bzip2();
        break;
    case CompAlg::Ppmd:
        out = ppmd();
        break;
    default:
        return std::nullopt;
    }
    // An empty result counts as failure even when the library reported success.
    if (out && out->empty())
        return std::nullopt;
    return out;
}

} // namespace

std::optional<Bytes> compressBuffer(std::uint8_t algorithm, std::uint8_t mode,
                                    std::span<const std::byte> input)
{
    // The mode is a deflate level clamped to 0..9 for zlib, a block size clamped to 1..9 for bzip2
    // (so mode 0 becomes 1), and a table index for PPMd.
    return runAlgorithm(
        algorithm, input, [&] { return zlibCompress(mode, input); }, [&] { return bzip2Compress(mode, input); },
        [&] { return ppmdCompressMode(mode, input); });
}

std::optional<Bytes> decompressBuffer(std::uint8_t algorithm, std::span<const std::byte> input,
                                      std::size_t expectedSize)
{
    // Decompression takes no mode; expectedSize only sizes the first buffer or bounds the PPMd
    // output.
    return runAlgorithm(
        algorithm, input, [&] { return zlibDecompress(input, expectedSize); },
        [&] { return bzip2Decompress(input, expectedSize); },
        [&] { return ppmdDecompressBounded(input, expectedSize); });
}

} // namespace engine
