/*
 * Presents a chain of pages of one page type as a small byte-addressed file. The first page's data
 * area starts with an InternalFileHeader holding the file size, and file bytes follow it across
 * the data areas of the chained pages. createInternalFile and openInternalFile fill chain_ with
 * the page numbers in order, so reads, writes and byte locks map a position to a page and an
 * offset without walking the links again. Every page access goes through the DiskPageManager,
 * under the system session. Positions are checked against usableSize_, which is less than the
 * recorded size when the chain is short.
 */
#include "engine/file/internal_db_direct_access_file.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "engine/core/byte_order.h"
#include "engine/core/engine_error.h"
#include "engine/file/internal_file_header.h"
#include "engine/file/page_pin.h"

namespace engine {

namespace {

// The page offset where each page's data area begins, just past the page header.
constexpr auto kHeaderSize = static_cast<std::int32_t>(PageHeader::kSize);

} // namespace

InternalDBDirectAccessFile::InternalDBDirectAccessFile(DiskPageManager& pages, PageType pageType)
    : pages_(pages), pageType_(pageType)
{
}

void InternalDBDirectAccessFile::requireOpen(const char* operation) const
{
    if (!isOpen())
        throw EngineError(20156, "Cannot perform this operation (%s) on closed internal file",
                          operation);
}

void InternalDBDirectAccessFile::createInternalFile(std::int32_t size)
{
    if (isOpen())
        throw EngineError(20157, "Cannot create Internal file. File already exists. StartPageNo=%d",
                          startPage_.value());
    // The number of pages needed for size bytes plus the InternalFileHeader, which sits on the
    // first page.
    const std::int32_t count = InternalFileHeader::pageCount(size, pages_.pageDataSize());
    std::vector<PageNo> chain;
    // The first page gets the header before the loop. Each later page is linked from the one
    // before through setNextPageNo, and the previous page is held until that link is set.
    PagePin previous = PagePin::add(pages_, kSystemSessionId, pageType_);
    InternalFileHeader header;
    header.fileSize = size;
    header.write(previous->data());
    // These pages are written without encryption.
    previous->setEncryptOnWrite(false);
    previous->setModified();
    chain.push_back(previous->pageNo());
    for (std::int32_t i = 1; i < count; ++i) {
        PagePin page = PagePin::add(pages_, kSystemSessionId, pageType_);
        page->setEncryptOnWrite(false);
        page->setModified();
        previous->setNextPageNo(page->pageNo());
        chain.push_back(page->pageNo());
        previous = std::move(page);
    }
    // chain_, startPage_ and usableSize_ are set only after every page was added, so a throw from
    // PagePin::add leaves them as they were.
    chain_ = std::move(chain);
    startPage_ = chain_.front();
    usableSize_ = size;
}

std::uint16_t InternalDBDirectAccessFile::directPageType(PageNo pageNo, bool wholeHeader, PageNo& next)
{
    // The buffer starts zeroed; with wholeHeader false the read starts at offset 1, and the
    // buffer's first byte stays 0.
    std::array<std::byte, PageHeader::kSize> bytes{};
    const std::int32_t from = wholeHeader ? 0 : 1;
    pages_.readPagePart(std::span(bytes).subspan(static_cast<std::size_t>(from)), pageNo, from);
    const auto type = readLe<std::uint16_t>(bytes, PageHeader::kTypeOffset);
    // A page of another type stops the walk with error 20155, so a chain leading into foreign
    // pages is not followed.
    if (type != static_cast<std::uint16_t>(pageType_))
        throw EngineError(20155, "Invalid PageType found: %d but expecting: %d", type,
                          static_cast<int>(pageType_));
    // The next link goes out through the parameter, which the callers use to advance their walks.
    next = PageNo(readLe<std::int32_t>(bytes, PageHeader::kNextPageOffset));
    return type;
}

void InternalDBDirectAccessFile::openInternalFile(PageNo startPage)
{
    // Any earlier chain is dropped first, so an open that throws leaves no chain behind.
    close();
    const std::int32_t d = pages_.pageDataSize();
    std::array<std::byte, InternalFileHeader::kSize> headerBytes{};
    // The InternalFileHeader is read right after the start page's page header.
    pages_.readPagePart(headerBytes, startPage, kHeaderSize);
    const std::int32_t fileSize = InternalFileHeader::read(headerBytes).fileSize;
    const std::int32_t count = InternalFileHeader::pageCount(fileSize, d);

    std::vector<PageNo> chain;
    std::unordered_set<std::int32_t> visited;
    PageNo next = startPage;
    // Stops at the expected page count, at a none link, or at a page seen before, so a cyclic
    // chain cannot loop forever.
    while (static_cast<std::int32_t>(chain.size()) < count && !next.isNone() &&
           visited.insert(next.value()).second) {
        const PageNo at = next;
        directPageType(at, false, next);
        chain.push_back(at);
    }
    const auto pagesFound = static_cast<std::int32_t>(chain.size());
    // A short chain limits the usable bytes to what the found pages hold: with d = 1000 and header
    // size h, 2 of 3 expected pages give 2000 - h. A single page with a none next link is sized
    // the same way.
    usableSize_ = pagesFound < count || (pagesFound == 1 && next.isNone())
                      ? pagesFound * d - static_cast<std::int32_t>(InternalFileHeader::kSize)
                      : fileSize;
    chain_ = std::move(chain);
    startPage_ = startPage;
}

void InternalDBDirectAccessFile::close()
{
    // Only forgets the chain; no page is read or changed.
    startPage_ = kNoPage;
    chain_.clear();
    usableSize_ = 0;
}

void InternalDBDirectAccessFile::deleteInternalFile()
{
    if (!isOpen())
        return;
    std::unordered_set<std::int32_t> visited;
    std::vector<PageNo> doomed;
    // Follows the links stored on the pages, not chain_, and stops at a repeated page. Every page
    // is collected before any is deleted, so no link is read from a deleted page.
    for (PageNo n = startPage_; !n.isNone() && visited.insert(n.value()).second;) {
        doomed.push_back(n);
        // directPageType advances n to the next link; a page of the wrong type throws before
        // anything is deleted.
        directPageType(n, true, n);
    }
    for (const PageNo n : doomed)
        pages_.deletePage(kSystemSessionId, n);
    close();
}

std::int32_t InternalDBDirectAccessFile::getSize()
{
    requireOpen("GetSize");
    std::array<std::byte, InternalFileHeader::kSize> bytes{};
    // Reads the size stored on the start page each time, not usableSize_.
    pages_.readPagePart(bytes, startPage_, kHeaderSize);
    return InternalFileHeader::read(bytes).fileSize;
}

InternalDBDirectAccessFile::Place InternalDBDirectAccessFile::place(std::int32_t position) const
{
    // Shifts the position past the InternalFileHeader, then splits it by the data size d. With d =
    // 1000 and position 1500 - h, at is 1500, giving chain index 1 at page offset kHeaderSize +
    // 500.
    const std::int64_t at = static_cast<std::int64_t>(position) + InternalFileHeader::kSize;
    const std::int64_t d = pages_.pageDataSize();
    const auto index = static_cast<std::size_t>(at / d);
    // A position equal to usableSize_ (one past the last byte) passes if its page is in the chain.
    // A negative or larger position, or one past the chain, throws 20159.
    if (position < 0 || position > usableSize_ || index >= chain_.size())
        throw EngineError(20159, "Seek position bigger then file size. FileSize=%d. Position=%d",
                          usableSize_, position);
    return Place{index, static_cast<std::int32_t>(kHeaderSize + at % d)};
}

std::size_t InternalDBDirectAccessFile::directReadBuffer(std::span<std::byte> buffer,
                                                         std::int32_t position)
{
    requireOpen("DirectReadBuffer");
    if (buffer.empty())
        return 0;
    Place p = place(position);
    std::size_t done = 0;
    while (done < buffer.size() && p.index < chain_.size()) {
        // Each step copies up to the end of the current page, then goes on at the start of the
        // next page's data area. Running out of chain ends with a short count.
        const auto part = std::min<std::size_t>(static_cast<std::size_t>(pages_.pageSize() - p.offset),
                                                buffer.size() - done);
        pages_.readPagePart(buffer.subspan(done, part), chain_[p.index], p.offset);
        done += part;
        p = Place{p.index + 1, kHeaderSize};
    }
    return done;
}

std::size_t InternalDBDirectAccessFile::directWriteBuffer(std::span<const std::byte> buffer,
                                                          std::int32_t position)
{
    requireOpen("DirectWriteBuffer");
    // The end bound uses the stored size, computed in 64 bits so position + count cannot overflow.
    // place() below still applies usableSize_ and the chain length.
    const std::int32_t size = getSize();
    const auto count = static_cast<std::int64_t>(buffer.size());
    if (position + count > size)
        throw EngineError(20158, "Cannot write after end of file. FileSize=%d. Position=%d, Count=%d",
                          size, position, count);
    // An empty write returns 0 without calling place(), so its position is checked only against
    // the stored size.
    if (buffer.empty())
        return 0;
    Place p = place(position);
    std::size_t done = 0;
    while (done < buffer.size() && p.index < chain_.size()) {
        const auto part = std::min<std::size_t>(static_cast<std::size_t>(pages_.pageSize() - p.offset),
                                                buffer.size() - done);
        // Same page-by-page stepping as directReadBuffer.
        pages_.writePagePart(buffer.subspan(done, part), chain_[p.index], p.offset);
        done += part;
        p = Place{p.index + 1, kHeaderSize};
    }
    return done;
}

bool InternalDBDirectAccessFile::lockFile()
{
    requireOpen("LockFile");
    // The whole-file lock is byte 0 of the start page, inside the page header. place() never
    // yields an offset below kHeaderSize, so this byte is never the byte of a file position.
    return pages_.lockPageByte(startPage_, 0);
}

bool InternalDBDirectAccessFile::unlockFile()
{
    requireOpen("UnlockFile");
    return pages_.unlockPageByte(startPage_, 0);
}

bool InternalDBDirectAccessFile::lockByte(std::int32_t position)
{
    requireOpen("LockByte");
    const Place p = place(position);
    // Locks the page byte that holds the file byte, as place() maps it.
    return pages_.lockPageByte(chain_[p.index], p.offset);
}

bool InternalDBDirectAccessFile::unlockByte(std::int32_t position)
{
    requireOpen("UnlockByte");
    const Place p = place(position);
    return pages_.unlockPageByte(chain_[p.index], p.offset);
}

bool InternalDBDirectAccessFile::isByteLocked(std::int32_t position)
{
    requireOpen("IsByteLocked");
    const Place p = place(position);
    return pages_.isPageByteLocked(chain_[p.index], p.offset);
}

bool InternalDBDirectAccessFile::isRegionLocked(std::int32_t position, std::int32_t length)
{
    requireOpen("IsRegionLocked");
    // An empty or negative length never counts as locked.
    if (length <= 0)
        return false;
    const Place first = place(position);
    // Both ends go through place(), so a region past usableSize_ or the chain throws 20159.
    const Place last = place(position + length - 1);
    if (first.index == last.index)
        return pages_.isPageRegionLocked(chain_[first.index], first.offset, length);
    // A region spanning pages is checked page by page: the first page from its offset, middle
    // pages over their whole data area, and the last page up to its offset. Any locked part makes
    // the whole region locked.
    for (std::size_t i = first.index; i <= last.index; ++i) {
        const std::int32_t from = i == first.index ? first.offset : kHeaderSize;
        const std::int32_t to = i == last.index ? last.offset : pages_.pageSize() - 1;
        if (pages_.isPageRegionLocked(chain_[i], from, to - from + 1))
            return true;
    }
    return false;
}

} // namespace engine
