#include "engine/file/file_mapping.h"

#include <sys/mman.h>

#include <cstring>

namespace engine {

bool FileMapping::map(int fd, std::int64_t length)
{
    unmap();
    if (fd < 0 || length <= 0)
        return false;
    void* view = ::mmap(nullptr, static_cast<std::size_t>(length), PROT_READ, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED)
        return false;
    view_ = static_cast<const std::byte*>(view);
    length_ = length;
    return true;
}

void FileMapping::unmap()
{
    if (view_)
        ::munmap(const_cast<std::byte*>(view_), static_cast<std::size_t>(length_));
    view_ = nullptr;
    length_ = 0;
}

bool FileMapping::read(std::span<std::byte> buffer, std::int64_t position) const
{
    if (position < 0 || position > length_ || static_cast<std::int64_t>(buffer.size()) > length_ - position)
        return false;
    std::memcpy(buffer.data(), view_ + position, buffer.size());
    return true;
}

} // namespace engine
