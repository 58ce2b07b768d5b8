/*
 * Wraps a POSIX descriptor that the constructor opens and the destructor closes. Reads and writes
 * use pread and pwrite at position_, so the descriptor's own offset stays unused and seek only
 * sets that field. Each call that a signal interrupts (EINTR) is retried.
 */
#include "engine/file/file_stream.h"

#include "engine/core/engine_error.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

namespace {

// An unknown mode maps to -1, so the constructor skips open and throws 10105.
int openFlags(std::uint16_t mode)
{
    switch (mode) {
    case kFileCreate:
        // O_TRUNC empties an existing file, as kFileCreate requires.
        return O_RDWR | O_CREAT | O_TRUNC;
    case kFileOpenRead:
        return O_RDONLY;
    case kFileOpenWrite:
        return O_WRONLY;
    case kFileOpenReadWrite:
        return O_RDWR;
    default:
        return -1;
    }
}

} // namespace

FileStream::FileStream(const std::filesystem::path& fileName, std::uint16_t mode)
    : fileName_(fileName)
{
    const int flags = openFlags(mode);
    if (flags >= 0) {
        // O_CLOEXEC keeps the descriptor out of child processes after exec; the 0666 permissions,
        // cut by the umask, only matter when the file is created.
        do
            fd_ = ::open(fileName.c_str(), flags | O_CLOEXEC, 0666);
        while (fd_ < 0 && errno == EINTR);
    }
    if (fd_ >= 0)
        return;
    if (mode == kFileCreate)
        throw EngineError(10104, "Cannot create file. FileName = %s", fileName.string());
    throw EngineError(10105, "Cannot open file. FileName = %s, Mode = %d", fileName.string(), mode);
}

FileStream::~FileStream()
{
    ::close(fd_);
}

std::size_t FileStream::read(std::span<std::byte> buffer)
{
    std::size_t done = 0;
    while (done < buffer.size()) {
        // Loops because pread may return fewer bytes than asked; 0 at end of file, or an error
        // other than EINTR, ends the loop with the bytes done so far.
        const ssize_t n = ::pread(fd_, buffer.data() + done, buffer.size() - done,
                                  static_cast<off_t>(position_));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
        position_ += n;
    }
    return done;
}

std::size_t FileStream::write(std::span<const std::byte> buffer)
{
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t n = ::pwrite(fd_, buffer.data() + done, buffer.size() - done,
                                   static_cast<off_t>(position_));
        if (n < 0 && errno == EINTR)
            continue;
        // A zero-byte write or an error stops the loop, and the caller sees the short count.
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
        position_ += n;
    }
    return done;
}

std::int64_t FileStream::seek(std::int64_t position)
{
    if (position >= 0)
        position_ = position;
    return position_;
}

std::int64_t FileStream::size() const
{
    struct stat st {};
    // A failed fstat reports size 0 instead of throwing.
    if (::fstat(fd_, &st) != 0)
        return 0;
    return st.st_size;
}

void FileStream::setSize(std::int64_t size)
{
    // A negative size empties the file.
    size = std::max<std::int64_t>(size, 0);
    int rc;
    do
        rc = ::ftruncate(fd_, static_cast<off_t>(size));
    while (rc != 0 && errno == EINTR);
    // Pulls the position back to the end after shrinking: position 100 with setSize(40) becomes
    // 40. When ftruncate failed, size() is unchanged, so a position inside the file stays.
    if (position_ > this->size())
        position_ = this->size();
}

} // namespace engine
