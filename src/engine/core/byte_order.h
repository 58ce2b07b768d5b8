#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

namespace engine {

// Little-endian access to stored structures. Every field of the file goes through these, so
// no packed struct is ever laid over a buffer.
template <class T>
    requires std::is_arithmetic_v<T>
T readLe(std::span<const std::byte> bytes, std::size_t offset)
{
    static_assert(std::endian::native == std::endian::little, "little-endian hosts only");
    T v;
    std::memcpy(&v, bytes.data() + offset, sizeof v);
    return v;
}

template <class T>
    requires std::is_arithmetic_v<T>
void writeLe(std::span<std::byte> bytes, std::size_t offset, T value)
{
    static_assert(std::endian::native == std::endian::little, "little-endian hosts only");
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

} // namespace engine
