#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/byte_order.h"

namespace engine {

// Builds a little-endian byte image of a stored structure, field after field.
class ByteWriter {
public:
    ByteWriter() = default;
    // Writes into the storage of `reuse`, emptied first: a caller that keeps its image between
    // writes spares the allocation.
    explicit ByteWriter(std::vector<std::byte> reuse) : bytes_(std::move(reuse)) { bytes_.clear(); }

    // Room for `size` bytes in all, when the caller knows the image's size beforehand.
    void reserve(std::size_t size) { bytes_.reserve(size); }
    template <class T>
    void put(T value)
    {
        std::array<std::byte, sizeof(T)> le;
        writeLe<T>(le, 0, value);
        bytes_.insert(bytes_.end(), le.begin(), le.end());
    }
    void putFlag(bool value) { put<std::uint8_t>(value ? 0xFF : 0); }
    void putBytes(std::span<const std::byte> b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); }
    void putText(std::string_view s)
    {
        putBytes(std::as_bytes(std::span(s.data(), s.size())));
    }

    const std::vector<std::byte>& bytes() const { return bytes_; }
    std::vector<std::byte> take() { return std::move(bytes_); }

private:
    std::vector<std::byte> bytes_;
};

// Reads a little-endian byte image field after field. A read past the end throws
// EngineError(`shortReadCode`, "Cannot read from stream. Position = %d, ...").
class ByteReader {
public:
    ByteReader(std::span<const std::byte> bytes, std::int32_t shortReadCode)
        : bytes_(bytes), code_(shortReadCode)
    {
    }

    template <class T>
    T get()
    {
        need(sizeof(T));
        const T v = readLe<T>(bytes_, pos_);
        pos_ += sizeof(T);
        return v;
    }
    bool getFlag() { return get<std::uint8_t>() != 0; }
    std::span<const std::byte> getBytes(std::size_t n)
    {
        need(n);
        const auto s = bytes_.subspan(pos_, n);
        pos_ += n;
        return s;
    }
    std::string getText(std::size_t n)
    {
        const auto s = getBytes(n);
        return std::string(reinterpret_cast<const char*>(s.data()), s.size());
    }

    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return bytes_.size() - pos_; }

private:
    void need(std::size_t n) const;

    std::span<const std::byte> bytes_;
    std::size_t pos_ = 0;
    std::int32_t code_;
};

} // namespace engine
