/*
 * Keeps a byte string in a chain of pages reached through the page cache for one session.
 * writeFile can compress the data, then has setSize fit the chain and rewrite the 10-byte header
 * on the start page, then copies the stored bytes in from data offset 10. Reads run the other way:
 * getSize reads the header, content decides how many bytes are wanted, readStored gathers the
 * stored bytes along the chain, and compressed bytes are then decompressed. Pages are pinned only
 * through scoped PagePins, so no pin outlives a call.
 */
#include "engine/file/internal_db_transacted_access_file.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "engine/core/engine_error.h"
#include "engine/file/compression.h"
#include "engine/file/page_pin.h"

namespace engine {

namespace {

// The first output buffer of a decompression is only a hint; a damaged size must not make it
// huge.
constexpr std::size_t kMaxDecompressHint = 64u << 20;

// The data area, which starts with the file header on the start page.
std::span<std::byte> headerArea(Page& page)
{
    return page.data();
}

} // namespace

InternalDBTransactedAccessFile::InternalDBTransactedAccessFile(PageManager& pages, PageType pageType)
    : pages_(pages), pageType_(pageType)
{
}

void InternalDBTransactedAccessFile::requireOpen(const char* operation) const
{
    if (!isOpen())
        throw EngineError(30389, "Cannot perform this operation (%s) on closed internal file",
                          operation);
}

void InternalDBTransactedAccessFile::createInternalFile(SessionId session)
{
    if (isOpen())
        throw EngineError(30383, "Cannot create Internal file. File already exists. StartPageNo=%d",
                          startPage_.value());
    PagePin start = PagePin::add(pages_, session, pageType_);
    InternalFileHeader{}.write(headerArea(*start));
    start->setModified();
    // startPage_ is set only after the header is written, so a throw from write leaves the object
    // closed.
    startPage_ = start->pageNo();
}

void InternalDBTransactedAccessFile::openInternalFile(PageNo startPage)
{
    if (!startPage.isNone())
        startPage_ = startPage;
}

void InternalDBTransactedAccessFile::deleteChain(SessionId session, PageNo first)
{
    std::unordered_set<std::int32_t> visited;
    // A repeated page number ends the walk, so a chain that loops back is deleted once and the
    // loop still ends.
    for (PageNo n = first; !n.isNone() && visited.insert(n.value()).second;) {
        // The next link is saved under a pin that ends with the inner block, before deletePage
        // runs, so the deleted page is not read again.
        PageNo next;
        {
            PagePin page = PagePin::get(pages_, session, n, true, pageType_);
            next = page->nextPageNo();
        }
        pages_.deletePage(session, n);
        n = next;
    }
}

void InternalDBTransactedAccessFile::deleteInternalFile(SessionId session)
{
    if (!isOpen())
        return;
    deleteChain(session, startPage_);
    close();
}

InternalDBTransactedAccessFile::Size InternalDBTransactedAccessFile::getSize(SessionId session,
                                                                           bool checkVersion)
{
    requireOpen("GetSize");
    PagePin start = PagePin::get(pages_, session, startPage_, checkVersion, pageType_);
    const InternalFileHeader h = InternalFileHeader::read(headerArea(*start));
    return Size{h.fileSize, h.uncompressedSize, h.compAlg, start->isReadFromDisk()};
}

std::int32_t InternalDBTransactedAccessFile::getUncompressedSize(SessionId session, bool checkVersion)
{
    return getSize(session, checkVersion).uncompressedSize;
}

PageNo InternalDBTransactedAccessFile::walk(SessionId session, std::int32_t steps, std::int32_t& taken)
{
    // Example: steps 2 on a chain of start page A linked only to B returns B with taken 1, since B
    // has no next page; steps 0 or fewer return the start page with taken 0 and pin nothing.
    PageNo at = startPage_;
    for (taken = 0; taken < steps; ++taken) {
        PagePin page = PagePin::get(pages_, session, at, true, pageType_);
        if (page->nextPageNo().isNone())
            break;
        at = page->nextPageNo();
    }
    return at;
}

void InternalDBTransactedAccessFile::setSize(SessionId session, std::int32_t storedSize,
                                             std::uint8_t compAlg, std::int32_t uncompressedSize)
{
    requireOpen("SetSize");
    const std::int32_t d = pages_.pageDataSize();
    PagePin start = PagePin::get(pages_, session, startPage_, true, pageType_);
    const InternalFileHeader old = InternalFileHeader::read(headerArea(*start));
    // Page counts: with D = 100, a stored size of 250 needs ceil(260 ÷ 100) = 3 pages. A negative
    // old FileSize counts as the new size, so the chain is left as it is and only the header
    // changes.
    const std::int32_t oldPages =
        InternalFileHeader::pageCount(old.fileSize < 0 ? storedSize : old.fileSize, d);
    const std::int32_t newPages = InternalFileHeader::pageCount(storedSize, d);

    if (newPages > oldPages) {
        // A chain shorter than its header says is extended from where it really ends.
        std::int32_t taken = 0;
        // When the chain really ends before oldPages, walk stops there and taken + 1 is the number
        // of pages present. Example: oldPages 1 and newPages 3 walk 0 steps, start at have = 1 and
        // add 2 pages.
        PageNo last = walk(session, oldPages - 1, taken);
        for (std::int32_t have = taken + 1; have < newPages; ++have) {
            PagePin added = PagePin::add(pages_, session, pageType_);
            PagePin previous = PagePin::get(pages_, session, last, true, pageType_);
            previous->setNextPageNo(added->pageNo());
            previous->setModified();
            last = added->pageNo();
        }
    } else if (newPages < oldPages) {
        std::int32_t taken = 0;
        // Example: oldPages 3 and newPages 1 keep the start page, take its link as rest, clear
        // that link, then delete the second and third pages; cutting first means the kept chain
        // never links to a deleted page.
        const PageNo last = walk(session, newPages - 1, taken);
        PageNo rest;
        {
            PagePin page = PagePin::get(pages_, session, last, true, pageType_);
            rest = page->nextPageNo();
            page->setNextPageNo(kNoPage);
            page->setModified();
        }
        deleteChain(session, rest);
    }

    // The start page is still pinned from the first get; a fresh header resets HeaderLength to 10
    // whatever the old one held.
    InternalFileHeader h;
    h.fileSize = storedSize;
    h.uncompressedSize = uncompressedSize;
    h.compAlg = compAlg;
    h.write(headerArea(*start));
    start->setModified();
}

void InternalDBTransactedAccessFile::writeFile(SessionId session, std::span<const std::byte> data,
                                               std::uint8_t compMode, std::uint8_t compAlg)
{
    requireOpen("WriteFile");
    std::optional<std::vector<std::byte>> compressed;
    if (data.empty())
        compAlg = 0;
    if (compAlg != 0) {
        // Compression runs before setSize, so a failure throws 20187 with chain and header
        // untouched; empty data was forced to CompAlg 0 above.
        compressed = compressBuffer(compAlg, compMode, data);
        if (!compressed)
            throw EngineError(20187, "Table file compression error");
    }
    const std::span<const std::byte> stored = compressed ? std::span<const std::byte>(*compressed) : data;
    setSize(session, static_cast<std::int32_t>(stored.size()), compAlg,
            static_cast<std::int32_t>(data.size()));

    std::size_t done = 0;
    // setSize has just sized the chain for these bytes. Example: D = 100 and 250 stored bytes put
    // 90 on the first page after the header, 100 on the second and 60 on the third.
    std::size_t offset = InternalFileHeader::kSize;
    for (PageNo n = startPage_; done < stored.size();) {
        PagePin page = PagePin::get(pages_, session, n, true, pageType_);
        const std::size_t part = std::min(page->dataSize() - offset, stored.size() - done);
        std::copy_n(stored.begin() + static_cast<std::ptrdiff_t>(done), part,
                    page->data().begin() + static_cast<std::ptrdiff_t>(offset));
        page->setModified();
        done += part;
        offset = 0;
        n = page->nextPageNo();
    }
}

std::vector<std::byte> InternalDBTransactedAccessFile::readStored(SessionId session,
                                                                  bool checkVersion,
                                                                  std::int32_t count,
                                                                  std::int32_t reportedSize)
{
    const auto total = static_cast<std::size_t>(std::max(count, 0));
    std::vector<std::byte> bytes;
    std::unordered_set<std::int32_t> visited;
    std::size_t offset = InternalFileHeader::kSize;
    // The walk stops at enough bytes, at the chain's end, or at a page number already seen, so a
    // looping chain cannot repeat bytes; a negative count reads nothing.
    for (PageNo n = startPage_; bytes.size() < total && !n.isNone() && visited.insert(n.value()).second;) {
        PagePin page = PagePin::get(pages_, session, n, checkVersion, pageType_);
        const std::size_t part = std::min(page->dataSize() - offset, total - bytes.size());
        const auto from = page->data().begin() + static_cast<std::ptrdiff_t>(offset);
        bytes.insert(bytes.end(), from, from + static_cast<std::ptrdiff_t>(part));
        offset = 0;
        n = page->nextPageNo();
    }
    // Falling short means the chain holds fewer bytes than the size asked for.
    if (bytes.size() < total)
        throw EngineError(30388,
                          "Cannot Read % bytes from internal file. FileSize=%d. ReadSize=%d, Count=%d",
                          reportedSize, static_cast<std::int64_t>(bytes.size()), reportedSize);
    return bytes;
}

std::vector<std::byte> InternalDBTransactedAccessFile::content(SessionId session,
                                                               bool checkVersion,
                                                               std::optional<std::int32_t> wanted)
{
    const Size size = getSize(session, checkVersion);
    const std::int32_t count = wanted.value_or(size.uncompressedSize);
    if (size.uncompressedSize < count)
        throw EngineError(30387, "Cannot Read internal file. FileSize=%d. ReadSize=%d",
                          size.uncompressedSize, count);
    // Uncompressed content is read only as far as count bytes; compressed bytes decode only from
    // their start, so all FileSize stored bytes are read.
    if (size.compAlg == 0)
        return readStored(session, checkVersion, count, count);
    const std::vector<std::byte> stored =
        readStored(session, checkVersion, size.fileSize, size.fileSize);
    // UncompressedSize serves only as the first buffer hint, capped at 64 MiB; a result shorter
    // than count counts as corruption and a longer one is cut to count.
    auto plain = decompressBuffer(
        size.compAlg, stored,
        std::min(static_cast<std::size_t>(size.uncompressedSize), kMaxDecompressHint));
    if (!plain || plain->size() < static_cast<std::size_t>(count))
        throw EngineError(20189, "Table file decompression error. Possible table corruption");
    plain->resize(static_cast<std::size_t>(count));
    return std::move(*plain);
}

void InternalDBTransactedAccessFile::readFile(SessionId session, std::span<std::byte> buffer,
                                              bool checkVersion)
{
    // Checked here so a closed file is reported as ReadFile, not GetSize; content returns exactly
    // buffer.size() bytes, so the copy fills the buffer.
    requireOpen("ReadFile");
    const std::vector<std::byte> bytes =
        content(session, checkVersion, static_cast<std::int32_t>(buffer.size()));
    std::copy(bytes.begin(), bytes.end(), buffer.begin());
}

std::vector<std::byte> InternalDBTransactedAccessFile::readAll(SessionId session, bool checkVersion)
{
    requireOpen("ReadFile");
    return content(session, checkVersion, std::nullopt);
}

} // namespace engine
