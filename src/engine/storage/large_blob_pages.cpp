/*
 * Stores a large BLOB's bytes over a chain of pages and finds them again through a page list. The
 * first page holds a BlobItemHeader, the list location and the start of the value. Later data
 * pages continue the value from offset 0. After the last byte, the 4-byte page number of every
 * data page follows, spilling over list pages that are linked through the page header's next-page
 * field. write lays out this structure, readPageList walks and checks it, and read and remove use
 * that list to copy the bytes back or delete every page.
 */
#include "engine/storage/large_blob_pages.h"

#include <algorithm>
#include <tuple>

#include "engine/core/byte_order.h"
#include "engine/core/engine_error.h"
#include "engine/storage/small_blob_page.h"
#include "engine/storage/storage_error_codes.h"

namespace engine {

namespace {

// This offset is into the whole page (bytes()), while list entries and the value go into the data
// area (data()).
constexpr std::size_t kNextPageNoOffset = 10;   // in the page header
constexpr std::int32_t kEntrySize = 4;

[[noreturn]] void damaged()
{
    throw EngineError(errc::BlobReadFailed, "Cannot read BLOB field value");
}

} // namespace

LargeBlobPages::ListLocation LargeBlobPages::ListLocation::read(std::span<const std::byte> bytes)
{
    // A 10-byte record: list page as int32 at 0, offset as uint16 at 4, entry count as int32 at 6.
    return ListLocation{readLe<std::int32_t>(bytes, 0), readLe<std::uint16_t>(bytes, 4),
                        readLe<std::int32_t>(bytes, 6)};
}

void LargeBlobPages::ListLocation::write(std::span<std::byte> bytes) const
{
    writeLe<std::int32_t>(bytes, 0, listPage);
    writeLe<std::uint16_t>(bytes, 4, listOffset);
    writeLe<std::int32_t>(bytes, 6, listCount);
}

LargeBlobPages::LargeBlobPages(PageStore& pages) : pages_(pages) {}

std::int32_t LargeBlobPages::write(const StoredBlob& value)
{
    const auto pageData = static_cast<std::size_t>(pages_.pageDataSize());
    const std::span<const std::byte> bytes = value.bytes;

    PageHandle page = pages_.addPage(SmallBlobPage::kPageType);
    const std::int32_t firstPage = page.pageNo();
    // The header is written at once. The list location on this page is filled in only at the end,
    // once the list's place is known.
    BlobItemHeader{0, value.blockCount, static_cast<std::int64_t>(bytes.size()), value.size}
        .write(page.data());

    std::vector<std::int32_t> dataPages{firstPage};
    std::size_t offset = kValueOffset;
    std::size_t done = 0;
    for (;;) {
        // Each page takes what still fits. With a 1000-byte data area and the value starting at
        // 100, a 2500-byte value puts 900 bytes on the first page, 1000 on the second and 600 on
        // the third, ending at offset 600.
        const std::size_t n = std::min(bytes.size() - done, pageData - offset);
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(done), n, page.data().begin() + static_cast<std::ptrdiff_t>(offset));
        page.markDirty();
        offset += n;
        done += n;
        // Leaving here keeps a value that ends exactly on a page boundary from getting an extra
        // empty data page.
        if (done == bytes.size())
            break;
        page = pages_.addPage(SmallBlobPage::kPageType);
        dataPages.push_back(page.pageNo());
        offset = 0;
    }

    // A full last data page leaves no room for entries, so the list starts on a fresh page.
    // Otherwise it starts right after the value on that same page.
    if (offset == pageData) {
        page = pages_.addPage(SmallBlobPage::kPageType);
        offset = 0;
    }
    const ListLocation location{page.pageNo(), static_cast<std::uint16_t>(offset),
                                static_cast<std::int32_t>(dataPages.size())};
    std::size_t written = 0;
    for (;;) {
        // Entries fill a page while 4 bytes remain. In the example above, offset 600 leaves room
        // for 100 entries before the list moves on.
        for (; written < dataPages.size() && offset + kEntrySize <= pageData; ++written, offset += kEntrySize)
            writeLe<std::int32_t>(page.data(), offset, dataPages[written]);
        page.markDirty();
        if (written == dataPages.size())
            break;
        PageHandle next = pages_.addPage(SmallBlobPage::kPageType);
        // The new page's number is linked from the current page before the current page is
        // replaced.
        writeLe<std::int32_t>(page.bytes(), kNextPageNoOffset, next.pageNo());
        page = std::move(next);
        offset = 0;
    }
    page.release();

    // The location can be written only now: its page and offset are known only after all the data
    // has been placed.
    PageHandle first = pages_.getPage(firstPage);
    location.write(first.data().subspan(kLocationOffset));
    first.markDirty();
    return firstPage;
}

std::pair<BlobItemHeader, LargeBlobPages::ListLocation> LargeBlobPages::peek(std::int32_t firstPage)
{
    PageHandle first = pages_.getPage(firstPage);
    // The header and location are returned unchecked. readPageList does the checks.
    return {BlobItemHeader::read(first.data()),
            ListLocation::read(first.data().subspan(kLocationOffset))};
}

LargeBlobPages::PageList LargeBlobPages::readPageList(std::int32_t firstPage)
{
    const std::int32_t pageData = pages_.pageDataSize();
    PageList list;
    std::tie(list.header, list.location) = peek(firstPage);
    const std::int64_t count = list.location.listCount;
    // Sizes that no large BLOB of this file can have mean the pages hold something else.
    if (count < 1 || count > pages_.totalPageCount() || list.location.listOffset > pageData ||
        list.header.storedSize < 0 || list.header.storedSize > count * pageData - kValueOffset)
        damaged();

    // The list can start mid-page and spill over, hence the slack of 2 pages. The cap stops a
    // looping chain on a damaged file.
    const std::int64_t maxListPages = count * kEntrySize / pageData + 2;
    std::int32_t pageNo = list.location.listPage;
    std::int32_t offset = list.location.listOffset;
    list.dataPages.reserve(static_cast<std::size_t>(count));
    while (static_cast<std::int64_t>(list.dataPages.size()) < count) {
        // A missing next link while entries are still owed means the chain ends too early.
        if (pageNo <= 0 || static_cast<std::int64_t>(list.listPages.size()) >= maxListPages)
            damaged();
        PageHandle page = pages_.getPage(pageNo);
        list.listPages.push_back(pageNo);
        for (; static_cast<std::int64_t>(list.dataPages.size()) < count && offset + kEntrySize <= pageData;
             offset += kEntrySize)
            list.dataPages.push_back(readLe<std::int32_t>(page.data(), static_cast<std::size_t>(offset)));
        pageNo = readLe<std::int32_t>(page.bytes(), kNextPageNoOffset);
        offset = 0;
    }
    return list;
}

StoredBlob LargeBlobPages::read(std::int32_t firstPage)
{
    const PageList list = readPageList(firstPage);
    const auto pageData = static_cast<std::size_t>(pages_.pageDataSize());
    StoredBlob value{list.header.blockCount, list.header.size, {}};
    const auto total = static_cast<std::size_t>(list.header.storedSize);
    value.bytes.resize(total);
    std::size_t done = 0;
    std::size_t offset = kValueOffset;
    // Offsets match write(): the first page from kValueOffset, every later page from 0.
    for (std::size_t i = 0; i < list.dataPages.size() && done < total; ++i) {
        PageHandle page = pages_.getPage(list.dataPages[i]);
        const std::size_t n = std::min(total - done, pageData - offset);
        std::copy_n(page.data().begin() + static_cast<std::ptrdiff_t>(offset), n,
                    value.bytes.begin() + static_cast<std::ptrdiff_t>(done));
        done += n;
        offset = 0;
    }
    // Fewer bytes than the header promised means the list ran out of data pages.
    if (done < total)
        damaged();
    return value;
}

void LargeBlobPages::remove(std::int32_t firstPage)
{
    const PageList list = readPageList(firstPage);
    // The first page is dataPages[0], so it is deleted here along with the rest.
    for (const std::int32_t page : list.dataPages)
        pages_.deletePage(page);
    for (std::size_t i = 0; i < list.listPages.size(); ++i)
        if (i > 0 || list.listPages[0] != list.dataPages.back())
            pages_.deletePage(list.listPages[i]);
}

} // namespace engine
