#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/file/file_mapping.h"
#include "engine/file/retry.h"

namespace engine {

enum class AccessMode : int { Read = 0, ReadWrite = 1 };
enum class ShareMode : int { None = 0, ReadWrite = 1, Read = 2 };

// The operating-system file of one open database: positioned reads and writes, size, flush and
// non-blocking byte locks, with one reconnect-and-retry on every failed call.
//
// Byte locks are Linux open-file-description locks: they conflict between separate opens of the
// file, also inside one process, and vanish when the file is closed. A set of the ranges this
// handle holds makes them non-re-entrant: locking a range that overlaps one this handle already
// holds fails, so a process sees its own other sessions' locks. A handle opened read-only can only
// place shared locks; those conflict with the locks of writers but not with other read-only
// handles.
//
// Share modes are emulated with shared locks on a few bytes far beyond any page, so that an
// exclusive open keeps every other open out and the opener of a file in use learns about it.
//
// Every operation checks the open state first: EngineError(30376) "Cannot perform this operation
// (%s) on a closed file" / (30377) "... on a opened file", %s naming the operation.
class DatabaseFile {
public:
    DatabaseFile() = default;
    ~DatabaseFile();   // closes an open file, never throws
    DatabaseFile(const DatabaseFile&) = delete;
    DatabaseFile& operator=(const DatabaseFile&) = delete;

    // Deletes any file of that name (read-only or not) and creates it anew, open for read/write
    // with no sharing. Throws 30374 for a blank name, 30361 when it cannot be created.
    void createFile(const std::string& name);

    // Opens an existing file. Throws 30366 / 30367 for an access / share mode outside the enums,
    // 30364 when the system refuses or another open's share mode conflicts.
    void openFile(const std::string& name, AccessMode access, ShareMode share);

    // Closes the file; its byte locks vanish. Throws 30365 when the system reports a failure.
    void closeFile();

    // Open from createFile/openFile to closeFile, even while a lost handle is being reconnected.
    bool isOpen() const { return opened_; }
    const std::string& fileName() const { return name_; }
    AccessMode accessMode() const { return access_; }
    // The system handle, for diagnostics; −1 while closed or lost.
    int nativeHandle() const { return fd_; }

    // File position (only the position calls use it; reads and writes name their offset).
    // Throw 30373 / 30372.
    std::int64_t getPosition();
    void setPosition(std::int64_t position);

    // Throw 30371 / 30370. setSize truncates or extends (with zeros).
    std::int64_t getSize();
    void setSize(std::int64_t size);

    // Reads buffer.size() bytes at `position`; false when they cannot all be read (end of file
    // included). The buffer may then be partly overwritten.
    bool readBuffer(std::span<std::byte> buffer, std::int64_t position);
    // As readBuffer, but throws EngineError(errorCode) "Cannot Read from file: ..." on failure.
    void readBufferChecked(std::span<std::byte> buffer, std::int64_t position,
                           std::int32_t errorCode);
    // Writes all of `buffer` at `position`; throws EngineError(errorCode) "Cannot Write to
    // file: ..." on failure.
    void writeBuffer(std::span<const std::byte> buffer, std::int64_t position,
                     std::int32_t errorCode);
    // Writes the buffers one after the other from `position`, in one system call for up to
    // kMaxGatheredBuffers of them; throws as writeBuffer.
    static constexpr std::size_t kMaxGatheredBuffers = 64;
    void writeBuffers(std::span<const std::span<const std::byte>> buffers, std::int64_t position,
                      std::int32_t errorCode);
    // Forces written data to the disk. Throws 30379.
    void flushFileBuffers();

    // While on, reads are copied from a mapping of the file instead of asking the system each
    // time, and mappedView() shows the file's bytes in place. Only for a handle whose process
    // alone can change the file's size (it opened the file exclusively, or holds every session
    // slot): the handle then follows the size itself and never touches mapped bytes past it,
    // which would crash. Off after closing.
    void setMappedReads(bool on);
    // The file's bytes [position, position + size) in place, while mapped reads are on and
    // they lie inside the file; nullopt otherwise. A view shows every later write and stays
    // valid until the file is closed.
    std::optional<std::span<const std::byte>> mappedView(std::int64_t position, std::size_t size);

    // Try-locks [position, position + length) at once, never waiting. True on success, and
    // also while the network-failure latch is set (see networkFailure).
    bool lockByte(std::int64_t position, std::int64_t length = 1);
    // Releases exactly a range this handle locked. True on success or while the latch is set.
    bool unlockByte(std::int64_t position, std::int64_t length = 1);
    // True when a trial lock of the byte / region fails (a trial that succeeds is undone), so
    // also for bytes this very handle holds.
    bool isByteLocked(std::int64_t position);
    bool isRegionLocked(std::int64_t position, std::int64_t length);

    // File offset of the database header: 0 when the file starts with it, else the first offset
    // holding the signature followed by the header size 76, else 0.
    std::int64_t findHeader();

    // Set when a lock call failed with a network-type error and reconnecting did not help;
    // while set, lock and unlock calls report success. A successful reconnect clears it.
    bool networkFailure() const { return networkFailure_; }

    // How often a dead handle is reopened by name, and the sleep in between (3 × 1000 ms).
    void setReconnectPolicy(const RetryPolicy& policy) { reconnectPolicy_ = policy; }

    // True when the file has no write permission bits: the Linux form of the read-only
    // attribute (it holds for root too).
    static bool hasReadOnlyAttribute(const std::string& name);
    // Opens the file read/write, denying others to read when `denyOthersReading` (else sharing
    // everything), reads its first byte, writes it back and closes the file again. False when
    // any step fails, e.g. because another open's access or share mode conflicts.
    static bool canOpenForWriting(const std::string& name, bool denyOthersReading);

private:
    struct Sharing {
        bool denyRead;
        bool denyWrite;
    };

    void requireOpen(const char* operation) const;
    void requireClosed(const char* operation) const;
    // Opens `name_` with the saved modes; on failure returns −1 and sets lastError_.
    int openHandle();
    // Runs `op` once; when it fails and the handle can be reconnected, once more.
    template <class Op>
    bool withReconnect(Op op);
    // True when a valid handle exists afterwards; reopens a dead handle by name.
    bool reconnect();

    bool tryLock(std::int64_t position, std::int64_t length);
    bool tryUnlock(std::int64_t position, std::int64_t length);
    bool overlapsHeldRange(std::int64_t position, std::int64_t length) const;
    void noteLockFailure();

    // Maps the file anew, with room to grow, so that it covers `end`. Earlier mappings stay
    // until the file is closed, keeping the views handed out valid. False (and mapped reads
    // off) when the system refuses.
    bool mapUpTo(std::int64_t end);
    // Notes a size the file now has for sure.
    void noteSize(std::int64_t size);

    std::int64_t positionOrMinusOne() const;
    std::int64_t sizeOrMinusOne() const;
    std::string lastErrorText() const;

    static Sharing sharingOf(ShareMode share);
    // Takes the share-mode locks of an open handle; false (errno EBUSY) on a conflict.
    static bool takeShareLocks(int fd, bool writable, Sharing sharing);

    int fd_ = -1;
    bool opened_ = false;
    std::string name_;
    AccessMode access_ = AccessMode::Read;
    Sharing sharing_{false, false};
    std::map<std::int64_t, std::int64_t> heldRanges_;   // start → length, locked by this handle
    bool networkFailure_ = false;
    int lastError_ = 0;                                 // errno of the last failed call, 0 = EOF
    RetryPolicy reconnectPolicy_{3, std::chrono::milliseconds(1000)};
    bool mappedReads_ = false;
    bool mappingStale_ = false;   // the handle was reopened after the last mapping
    std::int64_t knownSize_ = 0;  // the file's size, followed while mapped reads are on
    std::vector<std::unique_ptr<FileMapping>> mappings_;   // the last one is current
};

} // namespace engine
