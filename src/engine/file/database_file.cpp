/*
 * Wraps a POSIX file descriptor for the database file: creating and opening with share modes,
 * positioned reads and gathered writes, size changes, fsync, byte-range locks and a scan for the
 * database header. Share modes are emulated with open-file-description locks on five bytes near
 * the top of the 64-bit range, checked and claimed under a short-lived guard lock. Most operations
 * go through withReconnect, which retries a failed call once after reconnect reopens the file with
 * the stored name, access and sharing. When mapped reads are on, reads inside knownSize_ come from
 * a memory mapping, and writes and setSize keep knownSize_ current. Lock failures that look like a
 * lost connection set a latch after which lockByte and unlockByte report success.
 */
#include "engine/file/database_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "engine/core/byte_order.h"
#include "engine/core/engine_error.h"
#include "engine/file/database_header.h"

namespace engine {

namespace {

// Share-mode bytes: far beyond any page (pages end below 2^47), never read or written.
constexpr std::int64_t kShareArea = 0x7FFFFFFFFFFFFF00;
// Access bytes record what each open does and deny bytes what it forbids; an open conflicts when a
// deny byte covers what it wants or an access byte covers what it denies.
constexpr std::int64_t kAccessReadByte = kShareArea + 0;
constexpr std::int64_t kAccessWriteByte = kShareArea + 1;
constexpr std::int64_t kDenyReadByte = kShareArea + 2;
constexpr std::int64_t kDenyWriteByte = kShareArea + 3;
constexpr std::int64_t kShareGuardByte = kShareArea + 4;
// The guard is held only for the few calls of an open; a bounded wait for it.
constexpr RetryPolicy kShareGuardRetry{2000, std::chrono::milliseconds(1)};

// Errors after which a lock call counts as a lost connection to the file (access, handle,
// device and network failures), so that the latch makes lock calls report success.
bool isNetworkError(int err)
{
    // Lock conflicts (EAGAIN, EACCES) are absent from this list, so a plain conflict never sets
    // the latch.
    switch (err) {
    case EBADF:
    case EIO:
    case ENXIO:
    case ENETDOWN:
    case ENETUNREACH:
    case ENETRESET:
    case ECONNABORTED:
    case ECONNRESET:
    case ENOTCONN:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ESTALE:
    case ENOLINK:
    case EREMOTEIO:
    case ECOMM:
        return true;
    default:
        return false;
    }
}

flock lockRequest(short type, std::int64_t position, std::int64_t length)
{
    flock fl{};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = position;
    fl.l_len = length;
    // F_OFD_* requests must carry l_pid 0; the kernel rejects other values.
    fl.l_pid = 0;
    return fl;
}

bool setOfdLock(int fd, short type, std::int64_t position, std::int64_t length)
{
    flock fl = lockRequest(type, position, length);
    // OFD locks belong to the open file description, so two opens in one process conflict like two
    // processes. F_OFD_SETLK never waits; a conflict fails at once, and only EINTR is retried.
    while (fcntl(fd, F_OFD_SETLK, &fl) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

// True when another open holds any lock on the byte.
bool heldElsewhere(int fd, std::int64_t position, bool& unsupported)
{
    flock fl = lockRequest(F_WRLCK, position, 1);
    // A write-lock query reports a read or write lock held through another description; this
    // descriptor's own locks are not reported.
    if (fcntl(fd, F_OFD_GETLK, &fl) != 0) {
        unsupported = true;
        // A failed query counts as no conflict and sets unsupported, which makes the caller skip
        // claiming any bytes.
        return false;
    }
    return fl.l_type != F_UNLCK;
}

bool isLockConflict(int err)
{
    return err == EAGAIN || err == EACCES;
}

bool preadAll(int fd, std::span<std::byte> buffer, std::int64_t position, int& err)
{
    std::size_t done = 0;
    // A short read is continued from the next offset. End of file returns false with err 0, which
    // errorText reports as reaching the end.
    while (done < buffer.size()) {
        const ssize_t n = ::pread(fd, buffer.data() + done, buffer.size() - done,
                                  static_cast<off_t>(position + static_cast<std::int64_t>(done)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            return false;
        }
        if (n == 0) {
            err = 0;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Writes `count` buffers from `position`, going on after a short write; `parts` is used up.
bool pwritevAll(int fd, iovec* parts, int count, std::int64_t position, int& err)
{
    for (;;) {
        // Empty buffers are skipped before each call, so pwritev always starts on a buffer with
        // bytes and a fully consumed array returns true.
        while (count > 0 && parts->iov_len == 0) {
            ++parts;
            --count;
        }
        if (count == 0)
            return true;
        const ssize_t n = ::pwritev(fd, parts, count, static_cast<off_t>(position));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            return false;
        }
        // A write of zero bytes would make this loop spin, so it is reported as ENOSPC.
        if (n == 0) {
            err = ENOSPC;
            return false;
        }
        position += n;
        // Consumes the written bytes from the front of the array: buffers of 10 and 20 bytes with
        // n = 15 leave the first empty and the second starting 5 bytes in with 15 left.
        for (auto left = static_cast<std::size_t>(n); left > 0;) {
            const std::size_t taken = std::min(left, parts->iov_len);
            parts->iov_base = static_cast<std::byte*>(parts->iov_base) + taken;
            parts->iov_len -= taken;
            left -= taken;
            if (parts->iov_len == 0) {
                ++parts;
                --count;
            }
        }
    }
}

std::string errorText(int err)
{
    // preadAll sets err 0 when the file ends before the buffer is full.
    if (err == 0)
        return "Reached the end of the file.";
    // takeShareLocks sets EBUSY for a share conflict or a guard it could not get, so it gets its
    // own text.
    if (err == EBUSY)
        return "The file is open elsewhere with a conflicting share mode.";
    return std::strerror(err);
}

} // namespace

DatabaseFile::~DatabaseFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void DatabaseFile::requireOpen(const char* operation) const
{
    if (!opened_)
        throw EngineError(30376, "Cannot perform this operation (%s) on a closed file", operation);
}

void DatabaseFile::requireClosed(const char* operation) const
{
    if (opened_)
        throw EngineError(30377, "Cannot perform this operation (%s) on a opened file", operation);
}

DatabaseFile::Sharing DatabaseFile::sharingOf(ShareMode share)
{
    // Sharing is {denyRead, denyWrite}: None denies both, Read denies only writing, ReadWrite
    // denies nothing.
    switch (share) {
    case ShareMode::None:
        return {true, true};
    case ShareMode::Read:
        return {false, true};
    case ShareMode::ReadWrite:
        break;
    }
    return {false, false};
}

bool DatabaseFile::takeShareLocks(int fd, bool writable, Sharing sharing)
{
    // A writer takes the guard exclusively, keeping every other open out while it checks and
    // claims; readers share the guard with each other.
    const short guardType = writable ? F_WRLCK : F_RDLCK;
    bool unsupported = false;
    // Retries (2000 tries at 1 ms) only while another open holds the guard; any other error stops
    // at once and marks locks unsupported.
    const bool guarded = retry(kShareGuardRetry, [&] {
        if (setOfdLock(fd, guardType, kShareGuardByte, 1))
            return true;
        unsupported = !isLockConflict(errno);
        return unsupported;
    });
    if (unsupported)
        return true;   // a file system without byte locks: no share modes either
    // The guard is still held elsewhere after every try.
    if (!guarded) {
        errno = EBUSY;
        return false;
    }
    // Every open reads, so the deny-read byte is always checked; deny-write only for a writable
    // open; access bytes only for what this open denies. Example: a read-only open with
    // ShareMode::Read conflicts with any writer, whose access-write byte is held.
    const bool conflict = heldElsewhere(fd, kDenyReadByte, unsupported) ||
                          (writable && heldElsewhere(fd, kDenyWriteByte, unsupported)) ||
                          (sharing.denyRead && heldElsewhere(fd, kAccessReadByte, unsupported)) ||
                          (sharing.denyWrite && heldElsewhere(fd, kAccessWriteByte, unsupported));
    if (!conflict && !unsupported) {
        // Each claim is a shared lock, so any number of opens can hold the same byte while others
        // still see it through F_OFD_GETLK.
        setOfdLock(fd, F_RDLCK, kAccessReadByte, 1);
        if (writable)
            setOfdLock(fd, F_RDLCK, kAccessWriteByte, 1);
        if (sharing.denyRead)
            setOfdLock(fd, F_RDLCK, kDenyReadByte, 1);
        if (sharing.denyWrite)
            setOfdLock(fd, F_RDLCK, kDenyWriteByte, 1);
    }
    // The guard is released on every path that acquired it, with or without a conflict.
    setOfdLock(fd, F_UNLCK, kShareGuardByte, 1);
    if (conflict) {
        errno = EBUSY;
        return false;
    }
    return true;
}

int DatabaseFile::openHandle()
{
    const bool writable = access_ == AccessMode::ReadWrite;
    // O_CLOEXEC keeps the descriptor from passing to programs started with exec.
    const int fd = ::open(name_.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) {
        lastError_ = errno;
        return -1;
    }
    if (!takeShareLocks(fd, writable, sharing_)) {
        // errno is saved before close, so a share conflict is reported as EBUSY.
        lastError_ = errno;
        ::close(fd);
        return -1;
    }
    return fd;
}

void DatabaseFile::createFile(const std::string& name)
{
    requireClosed("CreateFile");
    if (name.empty())
        throw EngineError(30374, "Cannot create file with blank FileName");
    ::unlink(name.c_str());
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    const Sharing sharing = sharingOf(ShareMode::None);
    // A created file is always read-write and denies others both reading and writing.
    if (fd < 0 || !takeShareLocks(fd, true, sharing)) {
        const int err = errno;
        if (fd >= 0)
            ::close(fd);
        throw EngineError(30361, "Cannot create file: '%s' Error code: %d. ErrorMessage: %s",
                          name, err, errorText(err));
    }
    fd_ = fd;
    opened_ = true;
    name_ = name;
    access_ = AccessMode::ReadWrite;
    sharing_ = sharing;
    networkFailure_ = false;
}

void DatabaseFile::openFile(const std::string& name, AccessMode access, ShareMode share)
{
    requireClosed("OpenFile");
    if (access != AccessMode::Read && access != AccessMode::ReadWrite)
        throw EngineError(30366, "Unknown Access mode: '%d'", static_cast<int>(access));
    if (share != ShareMode::None && share != ShareMode::ReadWrite && share != ShareMode::Read)
        throw EngineError(30367, "Unknown Share mode: '%d'", static_cast<int>(share));
    // Name, access and sharing are stored before opening because openHandle reads them and
    // reconnect reuses them.
    name_ = name;
    access_ = access;
    sharing_ = sharingOf(share);
    const int fd = openHandle();
    if (fd < 0)
        throw EngineError(30364, "Cannot open file:'%s' Error code: %d. ErrorMessage: %s", name,
                          lastError_, errorText(lastError_));
    fd_ = fd;
    opened_ = true;
    networkFailure_ = false;
}

void DatabaseFile::closeFile()
{
    requireOpen("CloseFile");
    // State is cleared before close, so the object counts as closed even when close fails and
    // throws; closing the descriptor also drops its OFD locks.
    const int fd = fd_;
    fd_ = -1;
    opened_ = false;
    heldRanges_.clear();
    mappings_.clear();
    mappedReads_ = false;
    if (fd >= 0 && ::close(fd) != 0) {
        const int err = errno;
        throw EngineError(30365, "Cannot close file:'%s' Error code: %d. ErrorMessage: %s", name_,
                          err, errorText(err));
    }
}

bool DatabaseFile::reconnect()
{
    struct stat st{};
    // A descriptor that fstat still accepts is kept, and nothing is reopened.
    if (fd_ >= 0 && ::fstat(fd_, &st) == 0)
        return true;
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    // The old handle's locks go with it, so the held ranges are forgotten.
    heldRanges_.clear();
    // Views handed out keep the old mapping; the new handle is mapped when next read.
    mappingStale_ = true;
    // The caller's error is restored so its message describes the failed operation, not the reopen
    // attempts.
    const int savedError = lastError_;
    retry(reconnectPolicy_, [&] {
        fd_ = openHandle();
        return fd_ >= 0;
    });
    lastError_ = savedError;
    // The file may have changed while the handle was lost, so with mapped reads the known size is
    // read again; a failure counts as 0.
    if (fd_ >= 0 && mappedReads_)
        knownSize_ = std::max<std::int64_t>(sizeOrMinusOne(), 0);
    return fd_ >= 0;
}

template <class Op>
bool DatabaseFile::withReconnect(Op op)
{
    // op runs at most twice, the second time only after a successful reconnect; op sets lastError_
    // itself.
    if (op())
        return true;
    if (!reconnect())
        return false;
    return op();
}

std::int64_t DatabaseFile::positionOrMinusOne() const
{
    return fd_ < 0 ? -1 : static_cast<std::int64_t>(::lseek(fd_, 0, SEEK_CUR));
}

std::int64_t DatabaseFile::sizeOrMinusOne() const
{
    struct stat st{};
    return fd_ >= 0 && ::fstat(fd_, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

std::string DatabaseFile::lastErrorText() const
{
    return errorText(lastError_);
}

std::int64_t DatabaseFile::getPosition()
{
    requireOpen("GetPosition");
    off_t pos = -1;
    const bool ok = withReconnect([&] {
        pos = ::lseek(fd_, 0, SEEK_CUR);
        lastError_ = errno;
        return pos >= 0;
    });
    if (!ok)
        throw EngineError(30373, "Cannot Get File Position. FileName='%s' ErrorCode:%d. ErrorMessage: %s",
                          name_, lastError_, lastErrorText());
    return pos;
}

void DatabaseFile::setPosition(std::int64_t position)
{
    requireOpen("SetPosition");
    const bool ok = withReconnect([&] {
        const bool done = ::lseek(fd_, static_cast<off_t>(position), SEEK_SET) >= 0;
        lastError_ = errno;
        return done;
    });
    if (!ok)
        throw EngineError(30372,
                          "Cannot Set File Position to %d. FileName='%s'. FilePosition = %d, "
                          "FileSize = %d",
                          position, name_, positionOrMinusOne(), sizeOrMinusOne());
}

std::int64_t DatabaseFile::getSize()
{
    requireOpen("GetSize");
    struct stat st{};
    const bool ok = withReconnect([&] {
        const bool done = ::fstat(fd_, &st) == 0;
        lastError_ = errno;
        return done;
    });
    if (!ok)
        throw EngineError(30371, "Cannot Get File Size for file: '%s'. ErrorCode:%d. ErrorMessage: %s",
                          name_, lastError_, lastErrorText());
    return st.st_size;
}

void DatabaseFile::setSize(std::int64_t size)
{
    requireOpen("SetSize");
    // Bytes about to be cut off are no longer read through the mapping, even if the cut fails.
    if (size >= 0 && size < knownSize_)
        noteSize(size);
    const bool ok = withReconnect([&] {
        // A negative size fails with EINVAL without calling ftruncate, after a reconnect attempt
        // like any other failure.
        const bool done = size >= 0 && ::ftruncate(fd_, static_cast<off_t>(size)) == 0;
        lastError_ = size >= 0 ? errno : EINVAL;
        return done;
    });
    if (!ok)
        throw EngineError(30370, "Cannot Truncate File '%s' to %d bytes. ErrorCode:%d. ErrorMessage: %s",
                          name_, size, lastError_, lastErrorText());
    // On success knownSize_ follows the new size in both directions, growth included.
    noteSize(size);
}

void DatabaseFile::setMappedReads(bool on)
{
    requireOpen("SetMappedReads");
    // Turning mapped reads on records the current size; a failing fstat leaves them off.
    knownSize_ = on ? sizeOrMinusOne() : 0;
    mappedReads_ = on && knownSize_ >= 0;
}

void DatabaseFile::noteSize(std::int64_t size)
{
    // knownSize_ is tracked only while mapped reads are on.
    if (mappedReads_)
        knownSize_ = size;
}

bool DatabaseFile::mapUpTo(std::int64_t end)
{
    // Twice the file, and never less than 64 MB, so that a growing file is seldom mapped anew.
    constexpr std::int64_t kLeast = std::int64_t{64} << 20;
    auto mapping = std::make_unique<FileMapping>();
    // Example: end 1 MB with a known size of 40 MB maps 80 MB; with a known size of 10 MB, 64 MB.
    // A failed map turns mapped reads off until setMappedReads is called again.
    if (!mapping->map(fd_, std::max({end, 2 * knownSize_, kLeast}))) {
        mappedReads_ = false;
        return false;
    }
    // Earlier mappings are kept, since views handed out before may still point into them.
    mappings_.push_back(std::move(mapping));
    mappingStale_ = false;
    return true;
}

std::optional<std::span<const std::byte>> DatabaseFile::mappedView(std::int64_t position, std::size_t size)
{
    const std::int64_t end = position + static_cast<std::int64_t>(size);
    // Only ranges wholly inside the known size are served from the mapping; anything else, a
    // negative position included, falls back to pread.
    if (!mappedReads_ || fd_ < 0 || position < 0 || end > knownSize_)
        return std::nullopt;
    // A new mapping is made when none exists, the handle was reopened, or the range ends past the
    // newest mapping.
    if ((mappings_.empty() || mappingStale_ || end > mappings_.back()->length()) && !mapUpTo(end))
        return std::nullopt;
    return mappings_.back()->view(position, size);
}

bool DatabaseFile::readBuffer(std::span<std::byte> buffer, std::int64_t position)
{
    requireOpen("ReadBuffer");
    if (const auto view = mappedView(position, buffer.size())) {
        std::copy(view->begin(), view->end(), buffer.begin());
        return true;
    }
    // A read served from the mapping never triggers a reconnect; only the pread path does.
    return withReconnect([&] { return preadAll(fd_, buffer, position, lastError_); });
}

void DatabaseFile::readBufferChecked(std::span<std::byte> buffer, std::int64_t position,
                                     std::int32_t errorCode)
{
    if (!readBuffer(buffer, position))
        throw EngineError(errorCode,
                          "Cannot Read from file: '%s' Position = %d, Count = %d, FilePosition = "
                          "%d, FileSize = %d, ErrorCode:%d. ErrorMessage: %s",
                          name_, position, buffer.size(), positionOrMinusOne(), sizeOrMinusOne(),
                          lastError_, lastErrorText());
}

void DatabaseFile::writeBuffer(std::span<const std::byte> buffer, std::int64_t position,
                               std::int32_t errorCode)
{
    writeBuffers(std::span(&buffer, 1), position, errorCode);
}

void DatabaseFile::writeBuffers(std::span<const std::span<const std::byte>> buffers, std::int64_t position,
                                std::int32_t errorCode)
{
    requireOpen("WriteBuffer");
    while (!buffers.empty()) {
        // Buffers go to pwritev in batches of at most kMaxGatheredBuffers, each written and
        // checked before the next, so a failure leaves earlier batches already written.
        const std::size_t count = std::min(buffers.size(), kMaxGatheredBuffers);
        std::size_t size = 0;
        for (std::size_t i = 0; i < count; ++i)
            size += buffers[i].size();
        const bool ok = withReconnect([&] {
            // The iovec array is rebuilt on every attempt because pwritevAll consumes it, so a
            // retry after reconnect writes the whole batch again from its start.
            std::array<iovec, kMaxGatheredBuffers> parts;
            for (std::size_t i = 0; i < count; ++i)
                parts[i] = {const_cast<std::byte*>(buffers[i].data()), buffers[i].size()};
            return pwritevAll(fd_, parts.data(), static_cast<int>(count), position, lastError_);
        });
        if (!ok)
            throw EngineError(errorCode,
                              "Cannot Write to file: '%s' Position = %d, Count = %d, FilePosition = "
                              "%d, FileSize = %d, ErrorCode:%d. ErrorMessage: %s",
                              name_, position, size, positionOrMinusOne(), sizeOrMinusOne(), lastError_,
                              lastErrorText());
        position += static_cast<std::int64_t>(size);
        // Here knownSize_ only grows, up to the end of the last write.
        noteSize(std::max(knownSize_, position));
        buffers = buffers.subspan(count);
    }
}

void DatabaseFile::flushFileBuffers()
{
    requireOpen("FlushFileBuffers");
    const bool ok = withReconnect([&] {
        const bool done = ::fsync(fd_) == 0;
        lastError_ = errno;
        return done;
    });
    if (!ok)
        throw EngineError(30379, "Cannot flush file buffers for file: '%s'. ErrorCode:%d. ErrorMessage: %s",
                          name_, lastError_, lastErrorText());
}

bool DatabaseFile::overlapsHeldRange(std::int64_t position, std::int64_t length) const
{
    // heldRanges_ maps start to length. lower_bound finds the first range starting at or after
    // position; only the range before it can reach in from the left. Example: held {10: 5}, query
    // (12, 1): no later range, and 10 + 5 = 15 > 12 overlaps.
    auto next = heldRanges_.lower_bound(position);
    if (next != heldRanges_.end() && next->first < position + length)
        return true;
    if (next == heldRanges_.begin())
        return false;
    const auto prev = std::prev(next);
    return prev->first + prev->second > position;
}

bool DatabaseFile::tryLock(std::int64_t position, std::int64_t length)
{
    // A range must have a positive length and start at 0 or later.
    if (length <= 0 || position < 0) {
        lastError_ = EINVAL;
        return false;
    }
    // Locks of one description merge instead of conflicting, so overlap with this handle's own
    // ranges is checked here and reported as EAGAIN, like a conflict.
    if (overlapsHeldRange(position, length)) {
        lastError_ = EAGAIN;
        return false;
    }
    // A read-only handle cannot place exclusive locks; its shared ones still keep writers out.
    const short type = access_ == AccessMode::ReadWrite ? F_WRLCK : F_RDLCK;
    if (!setOfdLock(fd_, type, position, length)) {
        lastError_ = errno;
        return false;
    }
    // The range is recorded only after the kernel lock is placed.
    heldRanges_.emplace(position, length);
    return true;
}

bool DatabaseFile::tryUnlock(std::int64_t position, std::int64_t length)
{
    const auto held = heldRanges_.find(position);
    // Only a range locked before with the same start and length can be unlocked; any other range
    // fails with ENOLCK.
    if (held == heldRanges_.end() || held->second != length) {
        lastError_ = ENOLCK;
        return false;
    }
    if (!setOfdLock(fd_, F_UNLCK, position, length)) {
        lastError_ = errno;
        return false;
    }
    heldRanges_.erase(held);
    return true;
}

void DatabaseFile::noteLockFailure()
{
    // Conflicts come back as EAGAIN/EACCES: only the other errors can mean a lost connection.
    if (!networkFailure_ && !isLockConflict(lastError_) && isNetworkError(lastError_))
        networkFailure_ = true;
}

bool DatabaseFile::lockByte(std::int64_t position, std::int64_t length)
{
    requireOpen("LockByte");
    if (tryLock(position, length))
        return true;
    // A failed lock is tried once more after reconnect; a successful reconnect clears the latch
    // first.
    if (reconnect()) {
        networkFailure_ = false;
        if (tryLock(position, length))
            return true;
    }
    noteLockFailure();
    // With the latch set this returns true even though no lock was placed.
    return networkFailure_;
}

bool DatabaseFile::unlockByte(std::int64_t position, std::int64_t length)
{
    requireOpen("UnlockByte");
    if (tryUnlock(position, length))
        return true;
    if (reconnect()) {
        networkFailure_ = false;
        if (tryUnlock(position, length))
            return true;
    }
    noteLockFailure();
    return networkFailure_;
}

bool DatabaseFile::isByteLocked(std::int64_t position)
{
    requireOpen("IsByteLocked");
    return isRegionLocked(position, 1);
}

bool DatabaseFile::isRegionLocked(std::int64_t position, std::int64_t length)
{
    requireOpen("IsRegionLocked");
    // Tests by locking and unlocking: a failed lock means held elsewhere, overlapping this
    // handle's own ranges, or invalid. With the latch set, lockByte succeeds and the region reads
    // as unlocked.
    if (!lockByte(position, length))
        return true;
    unlockByte(position, length);
    return false;
}

std::int64_t DatabaseFile::findHeader()
{
    constexpr std::size_t kMatchSize = DatabaseHeader::kSignatureSize + sizeof(std::int16_t);
    // A match is the signature followed by a 16-bit size equal to DatabaseHeader::kSize.
    const auto matchesAt = [](std::span<const std::byte> b, std::size_t at) {
        return std::memcmp(b.data() + at, kDatabaseSignature.data(),
                           DatabaseHeader::kSignatureSize) == 0 &&
               readLe<std::int16_t>(b, at + DatabaseHeader::kSignatureSize) ==
                   static_cast<std::int16_t>(DatabaseHeader::kSize);
    };

    std::array<std::byte, DatabaseHeader::kSignatureSize + DatabaseHeader::kSize> first{};
    // A failed first read, such as on a file shorter than the buffer, still falls through to the
    // scan.
    if (readBuffer(first, 0) && matchesAt(first, 0))
        return 0;

    // Scan in windows; consecutive windows share the last kMatchSize bytes, so that a match
    // cut by a window edge (signature or size field) is seen whole in the next window.
    constexpr std::size_t kWindow = 10000;
    const std::int64_t size = getSize();
    std::vector<std::byte> window(kWindow);
    std::int64_t start = 0;
    // Windows start at 0, 10000 − kMatchSize, 20000 − 2 × kMatchSize and so on; the scan stops
    // when fewer than kMatchSize bytes remain or a window reaches the end.
    while (size - start >= static_cast<std::int64_t>(kMatchSize)) {
        const auto length = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(kWindow), size - start));
        const std::span<std::byte> view(window.data(), length);
        if (!readBuffer(view, start))
            break;
        for (std::size_t at = 0; at + kMatchSize <= length; ++at) {
            if (matchesAt(view, at))
                return start + static_cast<std::int64_t>(at);
        }
        if (start + static_cast<std::int64_t>(length) >= size)
            break;
        start += static_cast<std::int64_t>(length - kMatchSize);
    }
    // No match, or a failed read, returns 0, the same as a header at the start.
    return 0;
}

bool DatabaseFile::hasReadOnlyAttribute(const std::string& name)
{
    struct stat st{};
    // Read-only means no write bit for user, group or others; a failed stat counts as not
    // read-only.
    return ::stat(name.c_str(), &st) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool DatabaseFile::canOpenForWriting(const std::string& name, bool denyOthersReading)
{
    const int fd = ::open(name.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Takes the share locks as a writer, then reads and rewrites the first byte in place, so
    // success proves a real write; an empty file fails the read. Closing releases the locks.
    bool ok = takeShareLocks(fd, true, Sharing{denyOthersReading, false});
    if (ok) {
        std::array<std::byte, 1> first{};
        int err = 0;
        iovec part{first.data(), first.size()};
        ok = preadAll(fd, first, 0, err) && pwritevAll(fd, &part, 1, 0, err);
    }
    ::close(fd);
    return ok;
}

} // namespace engine
