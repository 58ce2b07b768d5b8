#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace engine {

// A read-only view of the first bytes of an open file, sharing the system's cache of the file:
// what is written through any handle shows in it at once. Reading through it costs a copy and
// no system call. Touching it beyond the file's end kills the process (SIGBUS), so it must only
// cover bytes that nobody can cut off while it exists.
class FileMapping {
public:
    FileMapping() = default;
    ~FileMapping() { unmap(); }
    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;

    // Views the first `length` bytes of the file `fd` (replacing any earlier view). False when
    // the system refuses; there is no view then.
    bool map(int fd, std::int64_t length);
    void unmap();
    // Bytes viewed; 0 without a view.
    std::int64_t length() const { return length_; }

    // Copies buffer.size() bytes at `position` into `buffer`; false, copying nothing, when they
    // do not all lie inside the view.
    bool read(std::span<std::byte> buffer, std::int64_t position) const;

private:
    const std::byte* view_ = nullptr;
    std::int64_t length_ = 0;
};

} // namespace engine
