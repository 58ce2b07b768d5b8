#pragma once

#include <cstdint>
#include <set>
#include <unordered_map>

#include "engine/file/map_geometry.h"
#include "engine/file/page.h"
#include "engine/file/page_no.h"

namespace engine {

class DiskPageManager;

// Which pages of a database file are in use: hands out page numbers, takes them back, grows and
// shrinks the file. The state is on disk — PFS pages (one bit per page, 1 = used) and EAM
// pages (two bits per extent; the high bit set = every page of the extent used) at the positions
// of MapGeometry, plus TotalPageCount and LastUsedPageNo of the header. Map pages never pass
// through the page cache and are never encrypted; every change reaches the file before the
// database lock is released, so several processes can allocate from one file.
//
// A fresh file has no pages; the first allocation grows it to 6 pages: PFS page 0, EAM page 1,
// page 2 handed out, pages 3..5 free. The file grows by GrowStep pages at a time and shrinks
// only in whole steps, and never ends with a map page.
//
// Map pages read are kept for the rest of the call, and across calls while this process alone
// writes the file (DiskPageManager::isSoleWriter). Changes are written through at once, except
// while this process alone writes the file: then changed map pages and the header's counters
// wait in memory until writeKeptChanges (each commit, leaving sole writing, closing), so an
// allocation costs no file I/O and no lock.
class DatabaseFreeSpaceManager {
public:
    // Works on the open file of `pages`, whose header gives the geometry.
    explicit DatabaseFreeSpaceManager(DiskPageManager& pages);

    // Returns a page number that was free and is now marked used: the first free page of the
    // first extent the EAM pages offer, else one past LastUsedPageNo after growing the file.
    // Never a map page. Throws 20231 "Database is locked", and the map errors below.
    PageNo allocatePage();

    // Marks `page` free, lowers LastUsedPageNo to the highest page still used and cuts a free
    // tail off in whole growth steps. Throws 30434 for a map page, 20232 "Database is locked",
    // 30427 "Page: %d already free", 30430 / 30431 "Page: %d cannot be addressed.
    // TotalPageCount=%d".
    void freePage(PageNo page);

    // Writes the map pages changed and not yet written, and the header when its counters
    // changed, while this process alone writes the file. Throws the page and header write
    // errors; what failed stays kept for the next call.
    void writeKeptChanges();

    // True for the positions of PFS and EAM pages.
    bool isMapPage(PageNo page) const { return geometry_.isMapPage(page.value()); }
    // Throws 30434 "Cannot delete PFS or EAM page. PageNo=%d" for a map page.
    void checkNotMapPage(PageNo page) const;

    // Whether `page` is marked used, as the header image's LastUsedPageNo and the PFS page
    // mapping it tell (false beyond LastUsedPageNo's PFS range). Throws 30424 when that PFS
    // position holds another page type.
    bool isPageUsed(PageNo page);

    // The file was cut to `first` pages: map pages kept from beyond are gone.
    void forgetMapPagesFrom(std::int64_t first);

    // Pages added per growth: max(TotalPageCount ÷ 10, pages per extent), 6 for an empty file.
    std::int32_t growStep() const;
    const MapGeometry& geometry() const { return geometry_; }

    // Errors of damaged maps, "Wrong page type. Found '%s', but expecting: '%s'": 30423 while
    // searching, 30424 while updating a PFS bit, 30428 while updating an EAM entry, 30432 while
    // looking for the last used page.

private:
    // Whether changes wait for writeKeptChanges instead of reaching the file at once.
    bool keepsChanges() const;
    void reloadCounters();
    void storeCounters();
    void writeMapPage(Page& page);

    // Drops the kept map pages unless this process alone writes the file.
    void startCall();
    // Runs one public operation on map pages that stay true to the file: kept pages are
    // dropped first (unless nobody else can have changed them) and when the operation fails.
    template <class Work>
    auto keepingMapsTrue(Work work);
    // Map page `pageNo`, kept or read now. Throws EngineError(wrongTypeCode, "Wrong page
    // type. Found '%s', but expecting: '%s'") when it is not of type `expected`.
    Page& readMapPage(std::int64_t pageNo, PageType expected, std::int32_t wrongTypeCode);
    void writeFreshMapPage(std::int64_t pageNo, PageType type);
    // Sets data byte `index` of a kept map page, keeping fullBefore_ true.
    void setMapByte(Page& map, std::int64_t index, std::uint8_t value);
    // The first data byte of a kept map page that is not 0xFF (dataSize when there is none).
    std::int64_t firstNotFull(const Page& map);
    void dropKeptMaps();
    bool usedBit(std::int64_t page, std::int64_t lastUsed);

    void setPageUsed(std::int64_t page, bool used);
    void updateExtentEntry(std::int64_t page);
    void markPage(std::int64_t page, bool used);
    std::int64_t searchEam(std::int64_t index);
    std::int64_t findFreePage();
    std::int64_t growAndAllocate();
    std::int64_t findLastUsedPage();
    void shrinkTail();

    DiskPageManager& pages_;
    MapGeometry geometry_;
    std::int64_t totalPageCount_ = 0;
    std::int64_t lastUsedPageNo_ = -1;
    std::unordered_map<std::int64_t, Page> maps_;   // page number -> map page, newest state
    // Kept map page -> every data byte before this index is 0xFF (all full), so that the
    // searches for room need not pass the full start of a map again.
    std::unordered_map<std::int64_t, std::int64_t> fullBefore_;
    std::set<std::int64_t> unwrittenMaps_;          // kept map pages changed since last written
    bool countersUnwritten_ = false;
};

} // namespace engine
