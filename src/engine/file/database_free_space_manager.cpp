/*
 * Tracks which database pages are in use with two kinds of map pages: PFS pages hold one bit per
 * page, and EAM pages hold a two-bit entry per extent telling whether it is full. allocatePage and
 * freePage each reread the header counters, work on map pages through a cache (maps_) and store
 * the counters back. An allocation uses the EAM to pick an extent and the PFS bits to pick a page,
 * and when nothing is free it grows the file and writes fresh map pages for the new range. For a
 * sole writer, changed map pages and counters stay in memory until writeKeptChanges. Otherwise
 * each call takes the database lock, drops the cache first and writes every change at once.
 */
#include "engine/file/database_free_space_manager.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "engine/core/engine_error.h"
#include "engine/file/disk_page_manager.h"

namespace engine {

namespace {

constexpr std::uint8_t kEntryFull = 3;        // every page of the extent used
constexpr std::uint8_t kEntryHasFree = 1;     // recomputed, at least one free page
// An entry is searched when this bit is clear, so both 1 and a never-written 0 send searchEam into
// that extent; 3 and 2 are passed over.
constexpr std::uint8_t kEntryFullBit = 2;

std::uint8_t byteAt(const Page& page, std::int64_t index)
{
    return static_cast<std::uint8_t>(page.data()[static_cast<std::size_t>(index)]);
}

void setByteAt(Page& page, std::int64_t index, std::uint8_t value)
{
    page.data()[static_cast<std::size_t>(index)] = static_cast<std::byte>(value);
}

constexpr std::uint8_t kFullByte = 0xFF;

// The first data byte at or after `from` (and before `end`) that is not 0xFF, else `end`:
// the bytes of full map areas are passed eight at a time.
std::int64_t skipFull(const Page& page, std::int64_t from, std::int64_t end)
{
    const std::byte* data = page.data().data();
    std::int64_t i = from;
    // memcpy reads eight bytes without an aligned load; a group equal to all ones is eight 0xFF
    // bytes, so the byte loop below only walks the last partial group or finds the first non-full
    // byte.
    for (std::uint64_t eight = 0; i + 8 <= end; i += 8) {
        std::memcpy(&eight, data + i, sizeof eight);
        if (eight != ~std::uint64_t{0})
            break;
    }
    while (i < end && data[i] == std::byte{0xFF})
        ++i;
    return i;
}

// The database lock for one map operation, unless nobody else can change the maps (`sole`).
std::optional<DiskPageManager::DatabaseLockHold> holdDatabaseLock(DiskPageManager& pages, bool sole,
                                                                  std::int32_t code)
{
    // Otherwise the returned hold keeps the lock, with that error code, for as long as the caller
    // keeps the optional alive, which is the whole map operation.
    if (sole)
        return std::nullopt;
    return std::optional<DiskPageManager::DatabaseLockHold>(std::in_place, pages, code);
}

} // namespace

// The counters are copied from the header once here; every allocation and free rereads them
// through reloadCounters.
DatabaseFreeSpaceManager::DatabaseFreeSpaceManager(DiskPageManager& pages)
    : pages_(pages),
      geometry_{pages.pageDataSize(), pages.header().pagesPerExtent},
      totalPageCount_(pages.header().totalPageCount),
      lastUsedPageNo_(pages.header().lastUsedPageNo)
{
}

void DatabaseFreeSpaceManager::checkNotMapPage(PageNo page) const
{
    if (isMapPage(page))
        throw EngineError(30434, "Cannot delete PFS or EAM page. PageNo=%d", page.value());
}

// Worked example: 200 pages with 8 pages per extent give max(20, 8) = 20; 30 pages give max(3, 8)
// = 8.
std::int32_t DatabaseFreeSpaceManager::growStep() const
{
    if (totalPageCount_ == 0)
        return 6;
    return static_cast<std::int32_t>(std::max(totalPageCount_ / 10, geometry_.pagesPerExtent));
}

// --- counters ----------------------------------------------------------------------------------

bool DatabaseFreeSpaceManager::keepsChanges() const
{
    return pages_.isSoleWriter();
}

void DatabaseFreeSpaceManager::reloadCounters()
{
    // Another writer may have grown or shrunk the file since the last call, so the counters come
    // from the header just read.
    pages_.readHeader();
    totalPageCount_ = pages_.header().totalPageCount;
    lastUsedPageNo_ = pages_.header().lastUsedPageNo;
}

void DatabaseFreeSpaceManager::storeCounters()
{
    DatabaseHeader& header = pages_.header();
    if (header.totalPageCount == totalPageCount_ && header.lastUsedPageNo == lastUsedPageNo_)
        return;
    header.totalPageCount = static_cast<std::int32_t>(totalPageCount_);
    header.lastUsedPageNo = static_cast<std::int32_t>(lastUsedPageNo_);
    // A sole writer only marks the header as pending, for writeKeptChanges to write later.
    if (keepsChanges())
        countersUnwritten_ = true;
    else
        pages_.writeHeader();
}

void DatabaseFreeSpaceManager::writeKeptChanges()
{
    // A page leaves the pending set only after its write succeeded, so an exception leaves it and
    // the rest for the next call; numbers whose page is no longer cached are dropped without a
    // write.
    while (!unwrittenMaps_.empty()) {
        const std::int64_t pageNo = *unwrittenMaps_.begin();
        if (auto kept = maps_.find(pageNo); kept != maps_.end())
            pages_.writePage(kept->second);
        unwrittenMaps_.erase(unwrittenMaps_.begin());
    }
    if (countersUnwritten_) {
        pages_.writeHeader();
        countersUnwritten_ = false;
    }
}

// --- map pages ---------------------------------------------------------------------------------

void DatabaseFreeSpaceManager::startCall()
{
    // Another writer may have changed the maps since the last call, so no cached page or
    // full-prefix hint is trusted.
    if (!pages_.isSoleWriter())
        dropKeptMaps();
}

void DatabaseFreeSpaceManager::dropKeptMaps()
{
    // unwrittenMaps_ is left alone; writeKeptChanges skips numbers whose page is gone.
    maps_.clear();
    fullBefore_.clear();
}

template <class Work>
auto DatabaseFreeSpaceManager::keepingMapsTrue(Work work)
{
    startCall();
    try {
        return work();
    } catch (...) {
        // A kept page may have been changed without reaching the file; while changes are kept
        // on purpose, the kept pages are the newest state and must stay.
        if (!keepsChanges())
            dropKeptMaps();
        throw;
    }
}

Page& DatabaseFreeSpaceManager::readMapPage(std::int64_t pageNo, PageType expected,
                                            std::int32_t wrongTypeCode)
{
    auto kept = maps_.find(pageNo);
    // A page read from the file drops any full-prefix hint, which belonged to an earlier copy.
    if (kept == maps_.end()) {
        Page page(PageNo(static_cast<std::int32_t>(pageNo)));
        page.setSession(kSystemSessionId);
        pages_.readPage(page);
        kept = maps_.emplace(pageNo, std::move(page)).first;
        fullBefore_.erase(pageNo);
    }
    Page& page = kept->second;
    // On a wrong type the cached copy and its hint are discarded, so the next call rereads the
    // page from the file.
    if (page.typeCode() != static_cast<std::uint16_t>(expected)) {
        const std::uint16_t found = page.typeCode();
        maps_.erase(kept);
        fullBefore_.erase(pageNo);
        throw EngineError(wrongTypeCode, "Wrong page type. Found '%s', but expecting: '%s'",
                          pageTypeName(found), pageTypeName(expected));
    }
    return page;
}

void DatabaseFreeSpaceManager::writeFreshMapPage(std::int64_t pageNo, PageType type)
{
    // A fresh page replaces any cached copy of that number and is then written at once or marked
    // pending like any other change.
    Page page(PageNo(static_cast<std::int32_t>(pageNo)));
    page.allocateAndInitialise(static_cast<std::size_t>(pages_.pageSize()));
    page.setType(type);
    setByteAt(page, 0, 1);   // PFS: the page itself is used; EAM: its first extent recomputed
    unwrittenMaps_.erase(pageNo);   // a fresh page starts its versions anew
    fullBefore_.erase(pageNo);
    writeMapPage(maps_.insert_or_assign(pageNo, std::move(page)).first->second);
}

void DatabaseFreeSpaceManager::setMapByte(Page& map, std::int64_t index, std::uint8_t value)
{
    setByteAt(map, index, value);
    // Writing 0xFF cannot shorten the full prefix. Any other value below the hint moves the hint
    // down, e.g. a hint of 40 and a cleared bit in byte 12 give 12.
    if (value == kFullByte)
        return;
    if (const auto known = fullBefore_.find(map.pageNo().value()); known != fullBefore_.end())
        known->second = std::min(known->second, index);
}

std::int64_t DatabaseFreeSpaceManager::firstNotFull(const Page& map)
{
    // operator[] starts an unknown page at 0; the hint only moves forward here, past bytes that
    // are now 0xFF.
    std::int64_t& known = fullBefore_[map.pageNo().value()];
    known = skipFull(map, known, geometry_.dataSize);
    return known;
}

void DatabaseFreeSpaceManager::writeMapPage(Page& page)
{
    if (!keepsChanges()) {
        pages_.writePage(page);
        return;
    }
    // The version counts every change, as if each were written: the write that comes advances
    // it once more.
    if (!unwrittenMaps_.insert(page.pageNo().value()).second)
        page.advanceVersion();
}

void DatabaseFreeSpaceManager::forgetMapPagesFrom(std::int64_t first)
{
    // Pages from `first` on are dropped from the cache, the hints and the pending set, so none of
    // them is served or written back later.
    std::erase_if(maps_, [first](const auto& kept) { return kept.first >= first; });
    std::erase_if(fullBefore_, [first](const auto& known) { return known.first >= first; });
    unwrittenMaps_.erase(unwrittenMaps_.lower_bound(first), unwrittenMaps_.end());
}

bool DatabaseFreeSpaceManager::usedBit(std::int64_t page, std::int64_t lastUsed)
{
    const std::int64_t pfs = geometry_.pfsPageOf(page);
    // A PFS page above the given last used page is not read; its pages count as free.
    if (lastUsed < pfs)
        return false;
    const Page& map = readMapPage(pfs, PageType::Pfs, 30424);
    // Bit n (byte n / 8, bit n % 8) stands for page pfs + n; e.g. page pfs + 19 is bit 3 of byte
    // 2.
    const std::int64_t bit = page - pfs;
    return (byteAt(map, bit / 8) >> (bit % 8) & 1) != 0;
}

bool DatabaseFreeSpaceManager::isPageUsed(PageNo page)
{
    // Uses the header's last used page rather than the cached counter.
    return keepingMapsTrue([&] { return usedBit(page.value(), pages_.header().lastUsedPageNo); });
}

void DatabaseFreeSpaceManager::setPageUsed(std::int64_t page, bool used)
{
    if (page < 0 || page >= totalPageCount_)
        throw EngineError(30430, "Page: %d cannot be addressed. TotalPageCount=%d", page,
                          totalPageCount_);
    const std::int64_t pfs = geometry_.pfsPageOf(page);
    Page& map = readMapPage(pfs, PageType::Pfs, 30424);
    const std::int64_t bit = page - pfs;
    const std::uint8_t old = byteAt(map, bit / 8);
    const auto mask = static_cast<std::uint8_t>(1u << (bit % 8));
    // Marking a used page used or a free page free throws, so the XOR below always flips exactly
    // this page's bit.
    if (used && (old & mask))
        throw EngineError(30425, "Page: %d already used", page);
    if (!used && !(old & mask))
        throw EngineError(30427, "Page: %d already free", page);
    setMapByte(map, bit / 8, static_cast<std::uint8_t>(old ^ mask));
    writeMapPage(map);
}

void DatabaseFreeSpaceManager::updateExtentEntry(std::int64_t page)
{
    if (page < 0 || page >= totalPageCount_)
        throw EngineError(30431, "Page: %d cannot be addressed. TotalPageCount=%d", page,
                          totalPageCount_);
    const std::int64_t extent = page / geometry_.pagesPerExtent;
    const std::int64_t perEam = geometry_.extentsPerEam();
    Page& map = readMapPage(geometry_.eamPage(extent / perEam), PageType::Eam, 30428);

    bool sawUsed = false;
    bool sawFree = false;
    const std::int64_t first = extent * geometry_.pagesPerExtent;
    // The scan stops once both a used and a free page were seen, since the entry cannot change
    // after that.
    for (std::int64_t p = first; p < first + geometry_.pagesPerExtent && !(sawUsed && sawFree); ++p)
        (usedBit(p, lastUsedPageNo_) ? sawUsed : sawFree) = true;
    // Only 1 or 3 is written here, never 0 or 2.
    const std::uint8_t entry = sawFree ? kEntryHasFree : kEntryFull;

    const std::int64_t index = extent % perEam;
    // Four entries share a byte: entry index 6 lives in byte 1 at bits 4–5.
    const int shift = static_cast<int>(2 * (index % 4));
    const std::uint8_t old = byteAt(map, index / 4);
    const auto updated = static_cast<std::uint8_t>((old & ~(3u << shift)) | (entry << shift));
    // An unchanged byte is not written, so no write or version is spent.
    if (updated == old)
        return;
    setMapByte(map, index / 4, updated);
    writeMapPage(map);
}

void DatabaseFreeSpaceManager::markPage(std::int64_t page, bool used)
{
    // The PFS bit is changed first, so the extent entry is recomputed from the new bit.
    setPageUsed(page, used);
    updateExtentEntry(page);
}

// --- allocation --------------------------------------------------------------------------------

std::int64_t DatabaseFreeSpaceManager::searchEam(std::int64_t index)
{
    const Page& eam = readMapPage(geometry_.eamPage(index), PageType::Eam, 30423);
    std::int64_t extent = -1;
    // A byte that is not 0xFF can still hold only entries with the full bit set (e.g. 2), and then
    // the loop moves on to the next byte that is not 0xFF.
    for (std::int64_t b = firstNotFull(eam); b < geometry_.dataSize && extent < 0;
         b = skipFull(eam, b + 1, geometry_.dataSize)) {
        const std::uint8_t value = byteAt(eam, b);
        for (int e = 0; e < 4; ++e) {
            // Example: 0x7F holds entries 3, 3, 3, 1; entry 3 (bits 6–7) has its full bit clear,
            // giving extent index·perEam + 4b + 3.
            if (((value >> (2 * e)) & kEntryFullBit) == 0) {
                extent = index * geometry_.extentsPerEam() + b * 4 + e;
                break;
            }
        }
    }
    if (extent < 0)
        return -1;

    // Only this extent is tried; its PFS pages are searched from their start, and the last one
    // with a free bit names the candidate (which may lie outside the extent).
    const std::int64_t perPfs = geometry_.pagesPerPfs();
    // The extent's first and last pages, divided by pages per PFS, give the range of PFS pages
    // covering it.
    const std::int64_t firstPfs = extent * geometry_.pagesPerExtent / perPfs;
    const std::int64_t lastPfs = ((extent + 1) * geometry_.pagesPerExtent - 1) / perPfs;
    std::int64_t candidate = -1;
    for (std::int64_t k = firstPfs; k <= lastPfs; ++k) {
        const std::int64_t pfsNo = k * perPfs;
        // A PFS page at or past the file's end does not exist and is passed over.
        if (pfsNo >= totalPageCount_)
            continue;
        const Page& pfs = readMapPage(pfsNo, PageType::Pfs, 30423);
        const std::int64_t b = firstNotFull(pfs);
        if (b < geometry_.dataSize) {
            const std::uint8_t value = byteAt(pfs, b);
            int bit = 0;
            // The lowest clear bit of the first non-full byte names the page; e.g. 0x07 gives bit
            // 3, page pfsNo + 8b + 3.
            while (value >> bit & 1)
                ++bit;
            candidate = pfsNo + 8 * b + bit;
        }
    }
    // A damaged map could offer a map page; it is never handed out.
    if (candidate < 0 || candidate >= totalPageCount_ || geometry_.isMapPage(candidate))
        return -1;
    markPage(candidate, true);
    return candidate;
}

std::int64_t DatabaseFreeSpaceManager::findFreePage()
{
    // With no page used yet, -1 makes the caller grow the file instead.
    if (lastUsedPageNo_ == -1)
        return -1;
    // The EAM page covering the file's last page is searched first, then the earlier ones from the
    // start.
    const std::int64_t lastEam = std::max<std::int64_t>(totalPageCount_ - 1, 0) / geometry_.pagesPerEam();
    if (const std::int64_t found = searchEam(lastEam); found >= 0)
        return found;
    for (std::int64_t i = 0; i < lastEam; ++i) {
        if (const std::int64_t found = searchEam(i); found >= 0)
            return found;
    }
    return -1;
}

std::int64_t DatabaseFreeSpaceManager::growAndAllocate()
{
    const std::int64_t perPfs = geometry_.pagesPerPfs();
    const std::int64_t perEam = geometry_.pagesPerEam();
    const bool noPages = lastUsedPageNo_ == -1;
    // -1 makes the loops below write PFS and EAM page 0 too.
    const std::int64_t oldLastPfs = noPages ? -1 : std::max<std::int64_t>(totalPageCount_ - 1, 0) / perPfs;
    const std::int64_t oldLastEam = noPages ? -1 : std::max<std::int64_t>(totalPageCount_ - 1, 0) / perEam;

    std::int64_t candidate = lastUsedPageNo_ + 1;
    while (geometry_.isMapPage(candidate))
        ++candidate;

    // If the candidate would still lie past the grown file, the growth is stretched to reach it:
    // 200 pages, a step of 20 and candidate 230 give a growth of 31.
    std::int64_t grow = growStep();
    if (candidate >= totalPageCount_ + grow)
        grow = candidate - totalPageCount_ + 1;
    // The growth is stretched until the new last page is not a map page.
    while (geometry_.isMapPage(totalPageCount_ + grow - 1))
        ++grow;
    pages_.growFile(static_cast<std::int32_t>(grow));
    // The new count is taken from the header that growFile updated.
    totalPageCount_ = pages_.header().totalPageCount;

    const std::int64_t newLastPfs = std::max<std::int64_t>(totalPageCount_ - 1, 0) / perPfs;
    std::vector<std::int64_t> newPfsPages;
    for (std::int64_t k = oldLastPfs + 1; k <= newLastPfs; ++k) {
        writeFreshMapPage(k * perPfs, PageType::Pfs);
        newPfsPages.push_back(k * perPfs);
    }
    const std::int64_t newLastEam = std::max<std::int64_t>(totalPageCount_ - 1, 0) / perEam;
    std::vector<std::int64_t> newEamPages;
    for (std::int64_t i = oldLastEam + 1; i <= newLastEam; ++i) {
        writeFreshMapPage(geometry_.eamPage(i), PageType::Eam);
        newEamPages.push_back(geometry_.eamPage(i));
    }

    // Set before the updates below, because usedBit reads a PFS page only when it lies at or below
    // this value.
    lastUsedPageNo_ = candidate;
    for (const std::int64_t eam : newEamPages)
        setPageUsed(eam, true);
    for (const std::int64_t pfs : newPfsPages)
        updateExtentEntry(pfs);
    markPage(candidate, true);
    return candidate;
}

PageNo DatabaseFreeSpaceManager::allocatePage()
{
    // The hold lives until allocatePage returns, around the whole map work.
    const auto hold = holdDatabaseLock(pages_, keepsChanges(), 20231);
    return keepingMapsTrue([&] {
        reloadCounters();
        std::int64_t page = findFreePage();
        if (page < 0)
            page = growAndAllocate();
        // A page found in a gap below the last used page leaves the counter as it is.
        lastUsedPageNo_ = std::max(lastUsedPageNo_, page);
        storeCounters();
        return PageNo(static_cast<std::int32_t>(page));
    });
}

// --- freeing -----------------------------------------------------------------------------------

std::int64_t DatabaseFreeSpaceManager::findLastUsedPage()
{
    if (lastUsedPageNo_ == -1)
        return -1;
    const std::int64_t perPfs = geometry_.pagesPerPfs();
    // PFS pages are scanned from the last one backwards, bytes and bits from the top down.
    for (std::int64_t k = std::max<std::int64_t>(totalPageCount_ - 1, 0) / perPfs; k >= 0; --k) {
        const Page& pfs = readMapPage(k * perPfs, PageType::Pfs, 30432);
        for (std::int64_t b = geometry_.dataSize - 1; b >= 0; --b) {
            const std::uint8_t value = byteAt(pfs, b);
            if (value == 0)
                continue;
            for (int bit = 7; bit >= 0; --bit) {
                const std::int64_t page = k * perPfs + 8 * b + bit;
                // Map pages are skipped, so the first other set bit found is the last used page;
                // -1 when none is set.
                if ((value >> bit & 1) && !geometry_.isMapPage(page))
                    return page;
            }
        }
    }
    return -1;
}

void DatabaseFreeSpaceManager::shrinkTail()
{
    const std::int64_t step = growStep();
    // Worked example: 300 pages, last used 99 and a step of 30 leave a tail of 200; cut is 180,
    // giving 120 pages unless page 119 is a map page.
    const std::int64_t freeTail = totalPageCount_ - lastUsedPageNo_ - 1;
    if (freeTail < step)
        return;
    std::int64_t cut = freeTail / step * step;
    // Cut shrinks until the file's new last page is not a map page; 0 means no shrink.
    while (cut > 0 && geometry_.isMapPage(totalPageCount_ - cut - 1))
        --cut;
    if (cut == 0)
        return;
    // The header written by the shrink already carries the new last used page.
    pages_.header().lastUsedPageNo = static_cast<std::int32_t>(lastUsedPageNo_);
    pages_.shrinkFile(static_cast<std::int32_t>(cut));
    totalPageCount_ = pages_.header().totalPageCount;
}

void DatabaseFreeSpaceManager::freePage(PageNo page)
{
    // Map pages are refused before any lock is taken or map page read.
    checkNotMapPage(page);
    const auto hold = holdDatabaseLock(pages_, keepsChanges(), 20232);
    keepingMapsTrue([&] {
        reloadCounters();
        markPage(page.value(), false);
        // Recomputed from the bitmaps, since the freed page may have been the last used one.
        lastUsedPageNo_ = findLastUsedPage();
        shrinkTail();
        storeCounters();
    });
}

} // namespace engine
