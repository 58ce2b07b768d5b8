#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace engine {

// The file format's checksum: reflected CRC-32 (polynomial 0xEDB88320) started at `crc`
// (callers start from 0) with no initial or final inversion. "123456789" gives 0x2DFD2D88.
std::uint32_t calcCrc32(std::span<const std::byte> data, std::uint32_t crc = 0) noexcept;
std::uint32_t calcCrc32(std::span<const std::uint8_t> data, std::uint32_t crc = 0) noexcept;

} // namespace engine
