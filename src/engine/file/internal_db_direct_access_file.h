#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/file/disk_page_manager.h"
#include "engine/file/page_no.h"
#include "engine/file/page_type.h"

namespace engine {

// A fixed-size byte string in a chain of pages of one page type, created once and then read and
// written in place straight on the database file — past the page cache, the sessions and the
// encryption. Its bytes serve as positions of byte locks between sessions and processes: the
// active sessions file and the tables' locks files are direct-access files.
//
// File position p lies on the page with index (p + 10) div D of the chain, at page offset
// 40 + (p + 10) mod D (D = PageDataSize); the 10-byte file header (InternalFileHeader, FileSize =
// the size given at creation) sits before position 0. Byte 0 of the start page is the file lock,
// which callers hold while they change the lock bytes of the file.
//
// The object remembers the start page and, once created or opened, the chain's page numbers.
// Every call on a closed file throws EngineError(20156, "Cannot perform this operation (%s) on
// closed internal file") naming the operation.
class InternalDBDirectAccessFile {
public:
    InternalDBDirectAccessFile(DiskPageManager& pages, PageType pageType);

    bool isOpen() const { return !startPage_.isNone(); }
    PageNo startPage() const { return startPage_; }
    // Pages of the chain in order, as created or found on open.
    const std::vector<PageNo>& chain() const { return chain_; }

    // Adds the ceil((size + 10) ÷ D) pages of a file of `size` bytes for SystemSessionId, never
    // to be encrypted, and opens the file on them. They reach the file when SystemSessionId
    // commits. Throws 20157 "Cannot create Internal file. File already exists. StartPageNo=%d"
    // when open.
    void createInternalFile(std::int32_t size);
    // Opens the file that starts at `startPage`, reading its header and its chain directly from
    // the file (byte 0 of each page, possibly another process's lock byte, is not read). Throws
    // 20155 "Invalid PageType found: %d but expecting: %d" for a page of another type, and the
    // file's I/O errors. A start page without a next page makes the usable size D − 10; a chain
    // that ends (or loops) early makes it what its pages hold.
    void openInternalFile(PageNo startPage);
    // Forgets the file; nothing is written.
    void close();
    // Deletes every page of the chain (read directly, each visited once) for SystemSessionId
    // and closes the file; nothing on a closed file. Throws 20155 for a page of another type.
    void deleteInternalFile();

    // FileSize as stored in the file header, read from the file on every call.
    std::int32_t getSize();
    // Bytes the chain makes usable (see openInternalFile).
    std::int32_t usableSize() const { return usableSize_; }

    // Copy buffer.size() bytes at `position` from / to the file, page by page along the chain;
    // return how many were copied (fewer only when the chain ends first). Throw 20159 "Seek
    // position bigger then file size. FileSize=%d. Position=%d" for a position past the usable
    // size; the write first throws 20158 "Cannot write after end of file. FileSize=%d.
    // Position=%d, Count=%d" when position + count passes getSize().
    std::size_t directReadBuffer(std::span<std::byte> buffer, std::int32_t position);
    std::size_t directWriteBuffer(std::span<const std::byte> buffer, std::int32_t position);

    // The file lock: byte 0 of the start page. True when taken / released.
    bool lockFile();
    bool unlockFile();
    // Byte locks on the file byte that holds `position` (20159 past the usable size).
    bool lockByte(std::int32_t position);
    bool unlockByte(std::int32_t position);
    bool isByteLocked(std::int32_t position);
    // True when any byte of [position, position + length) is locked (by anyone, this handle
    // included); false for length ≤ 0.
    bool isRegionLocked(std::int32_t position, std::int32_t length);

private:
    struct Place {
        std::size_t index;     // in chain_
        std::int32_t offset;   // page offset
    };
    void requireOpen(const char* operation) const;
    Place place(std::int32_t position) const;
    std::uint16_t directPageType(PageNo pageNo, bool wholeHeader, PageNo& next);

    DiskPageManager& pages_;
    PageType pageType_;
    PageNo startPage_ = kNoPage;
    std::vector<PageNo> chain_;
    std::int32_t usableSize_ = 0;
};

} // namespace engine
