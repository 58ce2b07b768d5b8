/*
 * Maps a file read-only and shared with mmap, and unmaps it on destruction using the length
 * recorded at map time.
 */
#include "engine/file/file_mapping.h"

#include <sys/mman.h>

namespace engine {

FileMapping::~FileMapping()
{
    if (view_)
        ::munmap(const_cast<std::byte*>(view_), static_cast<std::size_t>(length_));
}

bool FileMapping::map(int fd, std::int64_t length)
{
    // Refuses a second map, a negative descriptor and a non-positive length; the view always
    // starts at file offset 0.
    if (view_ || fd < 0 || length <= 0)
        return false;
    void* view = ::mmap(nullptr, static_cast<std::size_t>(length), PROT_READ, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED)
        return false;
    view_ = static_cast<const std::byte*>(view);
    length_ = length;
    return true;
}

} // namespace engine
