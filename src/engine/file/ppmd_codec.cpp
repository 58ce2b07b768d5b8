/*
 * Wraps the PPMd model and range coder into a self-describing stream: a 4-byte header carrying
 * order and memory, then each input byte coded in turn, then an end marker. Decompression rebuilds
 * the model from the header, so both sides run identical models, and it decodes until the marker.
 */
#include "engine/file/ppmd_codec.h"

#include <new>

#include "engine/core/byte_order.h"
#include "engine/file/ppmd_model.h"
#include "engine/file/ppmd_range_coder.h"

namespace engine {

namespace {

constexpr std::size_t kHeaderSize = 4;
constexpr std::uint32_t kVariantG = 'G' - 'A';

struct ModeEntry {
    int order;
    int memoryMiB;
};

// The table is indexed by mode, and entry 0 is unused; mode 5, for example, gives order 7 with 22
// MiB.
constexpr ModeEntry kModes[10] = {
    {0, 0}, {2, 2}, {3, 3}, {4, 7}, {5, 16}, {7, 22}, {8, 25}, {10, 40}, {13, 100}, {16, 100},
};

} // namespace

std::optional<PpmdParams> ppmdParamsForMode(int mode)
{
    if (mode < 1 || mode > 9)
        return std::nullopt;
    return PpmdParams{kModes[mode].order, kModes[mode].memoryMiB};
}

std::uint32_t ppmdHeaderWord(PpmdParams params)
{
    // Mode 5 packs to 6 + 21 × 16 + 0x6000 = 0x6156.
    return static_cast<std::uint32_t>(params.order - 1) +
           (static_cast<std::uint32_t>(params.memoryMiB - 1) << 4) + (kVariantG << 12);
}

std::optional<PpmdParams> parsePpmdHeaderWord(std::uint32_t word)
{
    // Any bit set above the variant field also fails this test, so only words 0x6000..0x6FFF are
    // accepted.
    if ((word >> 12) != kVariantG)
        return std::nullopt;
    return PpmdParams{static_cast<int>(word & 0xF) + 1, static_cast<int>((word >> 4) & 0xFF) + 1};
}

std::vector<std::byte> ppmdCompress(PpmdParams params, std::span<const std::byte> input)
{
    std::vector<std::byte> out(kHeaderSize);
    writeLe<std::uint32_t>(out, 0, ppmdHeaderWord(params));
    out.reserve(kHeaderSize + input.size() / 2 + 16);
    PpmdModel model(params.order, params.memoryMiB);
    PpmdRangeEncoder rc(out);
    for (const std::byte b : input)
        model.encodeSymbol(rc, static_cast<int>(b));
    // The end marker lets the decoder stop without a stored length.
    model.encodeSymbol(rc, PpmdModel::kEndMarker);
    rc.flush();
    return out;
}

std::optional<std::vector<std::byte>> ppmdDecompress(std::span<const std::byte> input,
                                                     std::size_t maxOutput)
{
    if (input.size() < kHeaderSize)
        return std::nullopt;
    const auto params = parsePpmdHeaderWord(readLe<std::uint32_t>(input, 0));
    if (!params)
        return std::nullopt;
    const auto payload = input.subspan(kHeaderSize);
    // Order and memory come from the stream header, so the heap reserved here can be anything from
    // 1 to 256 MiB.
    PpmdModel model(params->order, params->memoryMiB);
    PpmdRangeDecoder rc(payload);
    std::vector<std::byte> out;
    for (;;) {
        const int sym = model.decodeSymbol(rc);
        if (sym == PpmdModel::kBadStream || rc.overrun())
            return std::nullopt;
        if (sym == PpmdModel::kEndMarker)
            break;
        // The limit is checked before each push, so exactly maxOutput bytes still succeed and one
        // more symbol fails; a limit of 0 admits only empty output.
        if (out.size() == maxOutput)
            return std::nullopt;
        out.push_back(static_cast<std::byte>(sym));
    }
    if (rc.consumed() != payload.size())
        return std::nullopt;
    return out;
}

} // namespace engine
