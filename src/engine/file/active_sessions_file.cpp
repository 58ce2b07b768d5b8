/*
 * Keeps the session slots of a database as lock bytes of a direct-access internal file: slot i is
 * free when byte i can be locked. Every slot operation first builds a FileLock, which retries the
 * whole-file lock under the page manager's lockRetry policy. It then works on the lock bytes and
 * releases the file lock explicitly, so that a failed unlock becomes an error. The FileLock
 * destructor frees the file lock only when no explicit release happened, which covers exceptions
 * thrown in between. slotCount bounds every scan.
 */
#include "engine/file/active_sessions_file.h"

#include <algorithm>
#include <utility>

#include "engine/core/engine_error.h"
#include "engine/file/retry.h"

namespace engine {

// The outcome of taking the lock is not checked by the slot operations: they go on without it
// after the retries, and only release what they took.
class ActiveSessionsFile::FileLock {
public:
    // held_ is initialised after file_ because it is declared after it, so the lambda already sees
    // a bound file_.
    FileLock(ActiveSessionsFile& owner)
        : file_(owner.file_),
          held_(retry(owner.pages_.lockRetry(), [this] { return file_.lockFile(); }))
    {
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock()
    {
        // Unlocks only when the lock is still held. After release() or a failed take there is
        // nothing to free, and an exception thrown before release() still frees it here.
        if (held_)
            file_.unlockFile();
    }

    // Releases the lock now; false when that failed (the lock then counts as released).
    bool release()
    {
        // std::exchange clears held_ first, so the destructor never unlocks a second time. If the
        // lock was never held this returns true without calling unlockFile.
        return !std::exchange(held_, false) || file_.unlockFile();
    }

private:
    InternalDBDirectAccessFile& file_;
    bool held_;
};

ActiveSessionsFile::ActiveSessionsFile(DiskPageManager& pages)
    : pages_(pages), file_(pages, PageType::ActiveSessionList)
{
}

PageNo ActiveSessionsFile::create(std::int32_t maxConnections)
{
    file_.createInternalFile(maxConnections);
    return file_.startPage();
}

void ActiveSessionsFile::open(PageNo startPage)
{
    file_.openInternalFile(startPage);
}

std::int32_t ActiveSessionsFile::slotCount()
{
    // Caps the stored size at what the chain can hold, and turns a negative result into 0. For
    // example, size 100 with 64 usable gives 64.
    return std::max(std::min(file_.getSize(), file_.usableSize()), 0);
}

SessionId ActiveSessionsFile::takeSessionSlot()
{
    FileLock lock(*this);
    const std::int32_t slots = slotCount();
    std::int32_t slot = 0;
    // lockByte fails on a byte that someone else holds, so this takes the lowest free slot.
    while (slot < slots && !file_.lockByte(slot))
        ++slot;
    // Also covers slots == 0, where no slot can be taken.
    if (slot == slots)
        throw EngineError(20094, "Cannot connect session. Maximum connections quantity exceeded "
                                 "or database is open in single-user mode");
    // If the file lock cannot be released, the slot just taken is given back before throwing, so
    // the failed connect holds no slot.
    if (!lock.release()) {
        file_.unlockByte(slot);
        throw EngineError(20093, "Cannot unlock sessions file");
    }
    return SessionId(slot);
}

void ActiveSessionsFile::releaseSessionSlot(SessionId session)
{
    FileLock lock(*this);
    // When the unlock fails, the exception leaves the file lock to the FileLock destructor.
    if (!file_.unlockByte(session.value()))
        throw EngineError(20095, "Cannot disconnect session");
    if (!lock.release())
        throw EngineError(20096, "Cannot unlock sessions file");
}

bool ActiveSessionsFile::tryLockAllSlots()
{
    FileLock lock(*this);
    const std::int32_t slots = slotCount();
    // The whole range is tested first. The loop then locks byte by byte and stops at the first
    // failure.
    bool locked = !file_.isRegionLocked(0, slots);
    for (std::int32_t slot = 0; locked && slot < slots; ++slot) {
        if (!file_.lockByte(slot)) {
            // Taken between the test and the lock: give back what this call took.
            for (std::int32_t taken = 0; taken < slot; ++taken)
                file_.unlockByte(taken);
            locked = false;
        }
    }
    if (!lock.release()) {
        // Undoes the slots only when all were locked. After a failed lockByte, the inner loop has
        // already given back what was taken.
        for (std::int32_t slot = 0; locked && slot < slots; ++slot)
            file_.unlockByte(slot);
        throw EngineError(20240, "Cannot unlock sessions file");
    }
    return locked;
}

void ActiveSessionsFile::releaseAllSlots()
{
    FileLock lock(*this);
    const std::int32_t slots = slotCount();
    // Unlocks every position, whoever holds it, and ignores each unlockByte result.
    for (std::int32_t slot = 0; slot < slots; ++slot)
        file_.unlockByte(slot);
    if (!lock.release())
        throw EngineError(20241, "Cannot unlock sessions file");
}

std::int32_t ActiveSessionsFile::slotsInUse()
{
    // The count is taken under the file lock, and the destructor frees that lock on return.
    FileLock lock(*this);
    const std::int32_t slots = slotCount();
    std::int32_t inUse = 0;
    for (std::int32_t slot = 0; slot < slots; ++slot)
        inUse += file_.isByteLocked(slot) ? 1 : 0;
    return inUse;
}

} // namespace engine
