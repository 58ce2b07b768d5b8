#pragma once

#include "engine/file/stream.h"

#include <vector>

namespace engine {

// A stream whose bytes live in engine memory. Any non-negative position may be taken; a write
// beyond the end fills the gap with zero bytes.
class MemoryStream : public Stream {
public:
    MemoryStream() = default;

    std::size_t read(std::span<std::byte> buffer) override;
    std::size_t write(std::span<const std::byte> buffer) override;
    // Refuses a negative position (the position stays).
    std::int64_t seek(std::int64_t position) override;
    std::int64_t position() const override { return position_; }
    std::int64_t size() const override { return static_cast<std::int64_t>(bytes_.size()); }
    void setSize(std::int64_t size) override;

    // The whole content, for owners that hand it on without copying.
    std::span<const std::byte> bytes() const { return bytes_; }
    std::span<std::byte> bytes() { return bytes_; }

private:
    std::vector<std::byte> bytes_;
    std::int64_t position_ = 0;
};

} // namespace engine
