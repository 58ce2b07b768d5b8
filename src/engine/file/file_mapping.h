#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace engine {

// A read-only view of the first bytes of an open file, sharing the system's cache of the file:
// what is written through any handle shows in it at once, and reading it costs no system call.
// It may reach past the file's end, so that it still covers the file after the file grew, but
// touching bytes past the end kills the process (SIGBUS): the owner must know the file's size.
class FileMapping {
public:
    FileMapping() = default;
    ~FileMapping();
    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;

    // Views the first `length` bytes of the file `fd`. False when the system refuses; there is
    // no view then. Only for a mapping without a view yet.
    bool map(int fd, std::int64_t length);
    // Bytes viewed; 0 without a view.
    std::int64_t length() const { return length_; }
    // The bytes [position, position + size), which must lie inside the view.
    std::span<const std::byte> view(std::int64_t position, std::size_t size) const
    {
        return {view_ + position, size};
    }

private:
    const std::byte* view_ = nullptr;
    std::int64_t length_ = 0;
};

} // namespace engine
