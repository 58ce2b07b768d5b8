#include "engine/core/crc32.h"

#include <array>

namespace engine {

namespace {

constexpr std::array<std::uint32_t, 256> makeTable()
{
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        t[i] = c;
    }
    return t;
}

constexpr auto kTable = makeTable();

} // namespace

std::uint32_t calcCrc32(std::span<const std::uint8_t> data, std::uint32_t crc) noexcept
{
    for (std::uint8_t b : data)
        crc = (crc >> 8) ^ kTable[(crc ^ b) & 0xFF];
    return crc;
}

std::uint32_t calcCrc32(std::span<const std::byte> data, std::uint32_t crc) noexcept
{
    return calcCrc32(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()), crc);
}

} // namespace engine
