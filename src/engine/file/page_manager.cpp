/*
 * Keeps one shared cache of clean pages and, for each session, private sets of dirty, added and
 * deleted pages, and hands out Page objects pinned by use count. getPage looks in the session's
 * dirty set first, then the cache, then reads the page from the file. releasePage moves a modified
 * cached page into its session's dirty set and may evict one page from the cache. commitSession
 * checks everything before writing; rollbackSession drops the session's changes. Buffers of pages
 * that leave memory are kept for reuse, and pinnedCachedPages_ must follow every pin and unpin of
 * a page whose list is the cache.
 */
#include "engine/file/page_manager.h"

#include <unistd.h>

#include <algorithm>

#include "engine/core/engine_error.h"

namespace engine {

namespace {

// getPage, peekPage, addPage and deletePage call this before touching any list.
void requireValidSession(SessionId session)
{
    if (!session.isValid())
        throw EngineError(20186, "Invalid Session ID");
}

} // namespace

PageManager::PageManager(std::size_t cacheCapacity)
    : cacheCapacity_(cacheCapacity), random_(std::random_device{}())
{
}

PageManager::~PageManager() = default;

std::size_t PageManager::defaultCacheCapacity()
{
    const long freePages = ::sysconf(_SC_AVPHYS_PAGES);
    const long unit = ::sysconf(_SC_PAGESIZE);
    // Any sysconf failure falls back to 1000. For example, 10,000 free pages of 4096 bytes give
    // 40,960,000 / 65536 = 625 pages.
    if (freePages <= 0 || unit <= 0)
        return 1000;
    const auto freeBytes = static_cast<std::uint64_t>(freePages) * static_cast<std::uint64_t>(unit);
    return static_cast<std::size_t>(std::min<std::uint64_t>(freeBytes / 65536, 1000));
}

PageManager::SessionPages& PageManager::sessionPages(SessionId session)
{
    // Entries are only erased by discardAllPages, and std::map nodes do not move, so lastSession_
    // stays valid.
    return sessions_.try_emplace(session.value()).first->second;
}

PageManager::SessionPages* PageManager::findSessionPages(SessionId session) const
{
    // Asked on every page read, nearly always for the session asked for last.
    if (lastSession_ && lastSessionId_ == session.value())
        return lastSession_;
    const auto it = sessions_.find(session.value());
    if (it == sessions_.end())
        return nullptr;
    lastSessionId_ = session.value();
    // The cast is needed because the method is const and sessions_ is not mutable.
    lastSession_ = const_cast<SessionPages*>(&it->second);
    return lastSession_;
}

bool PageManager::hasSessionChanges(SessionId session) const
{
    const SessionPages* s = findSessionPages(session);
    return s && (!s->dirty.empty() || !s->added.empty() || !s->deleted.empty());
}

bool PageManager::isCachedPageValid(SessionId, const Page&)
{
    return true;
}

void PageManager::rememberPageValidity(SessionId, Page&) {}

std::int32_t PageManager::randomInRange(std::int32_t low, std::int32_t high)
{
    return std::uniform_int_distribution<std::int32_t>(low, high)(random_);
}

void PageManager::refreshCachedPage(Page& page)
{
    const std::int32_t stored = readPageVersion(page.pageNo());
    // For a freed page or an unchanged version, the cached bytes are kept; otherwise the whole
    // page is read again into the same object.
    if (stored == kFreedPageVersion || stored == page.version())
        page.setVersion(stored);
    else
        readPage(page);
}

Page& PageManager::getPage(SessionId session, PageNo pageNo, bool checkVersion,
                           std::optional<PageType> expectedType)
{
    requireValidSession(session);
    Page* page = nullptr;
    // The session's own uncommitted copy wins, so it sees its own changes.
    if (SessionPages* own = findSessionPages(session))
        page = own->dirty.find(pageNo);
    if (!page) {
        page = cache_.find(pageNo);
        if (page) {
            // Refused before any refresh, so that another session's pinned buffer is never
            // overwritten.
            if (page->useCount() > 0 && page->session() != session)
                throw EngineError(20090, "Page is used by other session");
            if (checkVersion && !isCachedPageValid(session, *page)) {
                refreshCachedPage(*page);
                rememberPageValidity(session, *page);
            }
        } else {
            auto fresh = std::make_unique<Page>(pageNo);
            readPage(*fresh);
            // The type is checked before insertion, so a page of the wrong type is never cached;
            // fresh is destroyed when this throws.
            if (expectedType && fresh->typeCode() != static_cast<std::uint16_t>(*expectedType))
                throw EngineError(20153,
                                  "Invalid page type. Possible data corruption. Expecting type "
                                  "%d, but found %d",
                                  static_cast<int>(*expectedType), fresh->typeCode());
            rememberPageValidity(session, *fresh);
            page = &cache_.insert(std::move(fresh));
        }
    }
    if (page->useCount() > 0 && page->session() != session)
        throw EngineError(20090, "Page is used by other session");
    page->setSession(session);
    page->pin();
    // Only pins on cached pages are counted; releasePage decrements under the same test, and
    // checkCommittable relies on the count.
    if (page->list() == &cache_)
        ++pinnedCachedPages_;
    return *page;
}

PageManager::PageRead PageManager::peekPage(SessionId session, PageNo pageNo)
{
    requireValidSession(session);
    const SessionPages* own = findSessionPages(session);
    // Only a page found in neither list may be viewed in place; a nullopt view falls through to
    // getPage.
    if (!(own && own->dirty.find(pageNo)) && !cache_.find(pageNo)) {
        if (const auto stored = viewStoredPage(pageNo))
            return {nullptr, *stored};
    }
    Page& page = getPage(session, pageNo, true, std::nullopt);
    return {&page, page.bytes()};
}

std::optional<std::span<const std::byte>> PageManager::viewStoredPage(PageNo)
{
    return std::nullopt;
}

Page& PageManager::addPage(SessionId session, PageType type)
{
    requireValidSession(session);
    SessionPages& own = sessionPages(session);
    // The check runs before the new page joins. With capacity 1000 the limit is 4000 and the spill
    // goes down to 2000; with capacity 100 the limit is 4 × 256 = 1024.
    if (own.dirty.size() >= spillLimit())
        spillAddedPages(own);
    auto page = std::make_unique<Page>();
    // A spare buffer saves an allocation; assignPageNumber clears it.
    if (std::vector<std::byte> spare = takeSpareBuffer(); !spare.empty()) {
        const std::size_t size = spare.size();
        page->adoptBuffer(std::move(spare), size);
    }
    assignPageNumber(*page);
    if (page->pageNo().isNone())
        throw EngineError(20064, "Invalid page number");
    page->setUseCount(1);
    page->setModified(true);
    page->setReadFromDisk(false);
    page->setType(type);
    // The range stays below kFreedPageVersion.
    page->setVersion(randomInRange(0, 0x3FFFFFFE));
    page->setSession(session);
    // A cached copy left under this number must not be served for the new page; if pinned, it is
    // only marked stale.
    dropFromCache(page->pageNo());
    own.added.push_back(page->pageNo());
    own.addedNumbers.insert(page->pageNo().value());
    return own.dirty.insert(std::move(page));
}

std::size_t PageManager::spillLimit() const
{
    return 4 * std::max<std::size_t>(cacheCapacity_, 256);
}

void PageManager::spillAddedPages(SessionPages& own)
{
    const std::size_t keep = spillLimit() / 2;
    spillBatch_.clear();
    for (Page* p : own.dirty.inUseOrder()) {
        // The loop stops once enough are picked. Pinned pages and pages that existed before the
        // session are skipped, so fewer may be written.
        if (own.dirty.size() - spillBatch_.size() <= keep)
            break;
        if (p->useCount() == 0 && own.addedNumbers.contains(p->pageNo().value()))
            spillBatch_.push_back(p);
    }
    // In file order, so that neighbours go out together.
    std::sort(spillBatch_.begin(), spillBatch_.end(),
              [](const Page* a, const Page* b) { return a->pageNo().value() < b->pageNo().value(); });
    writeOut(own, spillBatch_);
}

void PageManager::writeOut(SessionPages& own, std::span<Page* const> pages)
{
    writePages(pages);
    for (Page* p : pages) {
        // Each page is marked clean before it enters the cache, and is taken out of the dirty set
        // only after writePages has returned.
        p->setModified(false);
        cacheWrittenPage(own.dirty.remove(p->pageNo()));
    }
}

void PageManager::writePages(std::span<Page* const> pages)
{
    for (Page* p : pages)
        writePage(*p);
}

void PageManager::releasePage(Page& page)
{
    // The decrement comes before unpin, while the page's list still shows it was counted.
    if (page.list() == &cache_)
        --pinnedCachedPages_;
    page.unpin();
    if (page.useCount() > 0)
        return;
    page.setReadFromDisk(false);
    if (page.list() != &cache_) {
        // A session's dirty pages are kept in use order too: the oldest are written first.
        if (page.list())
            page.list()->touch(page);
        return;
    }
    // The page goes to the dirty set of the session that pinned it last.
    if (page.isModified()) {
        sessionPages(page.session()).dirty.insert(cache_.remove(page.pageNo()));
        return;
    }
    if (page.isStale()) {
        cache_.remove(page.pageNo());
        return;
    }
    cache_.touch(page);
    // The released page was just touched, so it is evicted only when it is the cache's sole page.
    evictOneIfOverCapacity();
}

void PageManager::evictOneIfOverCapacity()
{
    if (cache_.size() <= cacheCapacity_)
        return;
    const Page* oldest = cache_.leastRecentlyUsed();
    // At most one page goes per release; if the oldest is pinned the cache stays over capacity for
    // now.
    if (oldest && oldest->useCount() == 0) {
        const std::unique_ptr<Page> evicted = cache_.remove(oldest->pageNo());
        keepSpareBuffer(*evicted);
    }
}

std::vector<std::byte> PageManager::takeSpareBuffer()
{
    if (spareBuffers_.empty())
        return {};
    std::vector<std::byte> spare = std::move(spareBuffers_.back());
    spareBuffers_.pop_back();
    return spare;
}

void PageManager::keepSpareBuffer(Page& page)
{
    // While a long session writes early, the buffers it gives up are all needed again for the
    // pages it goes on adding; otherwise a few dozen serve the reads into a full cache.
    if (spareBuffers_.size() < spillLimit() / 2 && page.hasBuffer())
        spareBuffers_.push_back(page.releaseBuffer());
}

void PageManager::trimSpareBuffers()
{
    constexpr std::size_t kSpareBuffersKept = 64;
    if (spareBuffers_.size() > kSpareBuffersKept)
        spareBuffers_.resize(kSpareBuffersKept);
}

void PageManager::deletePage(SessionId session, PageNo pageNo)
{
    requireValidSession(session);
    // The page stays readable and cached until commit.
    sessionPages(session).deleted.push_back(pageNo);
}

void PageManager::dropFromCache(PageNo pageNo)
{
    Page* cached = cache_.find(pageNo);
    if (!cached)
        return;
    if (cached->useCount() > 0)
        cached->setStale();
    else
        cache_.remove(pageNo);
}

void PageManager::cacheWrittenPage(std::unique_ptr<Page> page)
{
    Page* older = cache_.find(page->pageNo());
    if (older && older->useCount() > 0) {
        // Another session still holds the copy it read before this commit: it goes at its last
        // release, and the next reader gets the committed content from the file.
        older->setStale();
        return;
    }
    if (older)
        keepSpareBuffer(*cache_.remove(page->pageNo()));
    // A full cache does not take the page; only its buffer is kept.
    if (cache_.size() < cacheCapacity_)
        cache_.insert(std::move(page));
    else
        keepSpareBuffer(*page);
}

void PageManager::checkCommittable(SessionId session) const
{
    // Pages stay in their list while pinned, so without a pinned cached page there is nothing
    // to look for.
    if (pinnedCachedPages_ > 0) {
        for (const Page* p : cache_.pages()) {
            if (p->session() == session && p->useCount() > 0)
                throw EngineError(20152, "Some session pages not released");
        }
    }
    if (const SessionPages* own = findSessionPages(session)) {
        for (const Page* p : own->dirty.pages()) {
            if (!p->isModified())
                throw EngineError(20085, "Invalid page");
            if (p->useCount() > 0)
                throw EngineError(20086, "Cannot write used page");
        }
    }
}

void PageManager::writeSessionPages(SessionId session)
{
    SessionPages* own = findSessionPages(session);
    if (!own)
        return;
    // Deleted pages are handled first, so a page both changed and deleted is freed and never
    // written.
    while (!own->deleted.empty()) {
        const PageNo pageNo = own->deleted.front();
        freePageNumber(pageNo);
        own->deleted.erase(own->deleted.begin());
        if (own->dirty.find(pageNo))
            own->dirty.remove(pageNo);
        dropFromCache(pageNo);
    }
    // Added numbers are cleared before writing, so a rollback after a failed write does not free
    // pages this commit handles.
    own->added.clear();
    own->addedNumbers.clear();
    writeOut(*own, own->dirty.pages());
    trimSpareBuffers();
}

void PageManager::commitSession(SessionId session)
{
    checkCommittable(session);
    writeSessionPages(session);
}

void PageManager::rollbackSession(SessionId session)
{
    SessionPages* own = findSessionPages(session);
    if (!own)
        return;
    // All pages are checked before any is dropped.
    for (const Page* p : own->dirty.pages()) {
        if (!p->isModified())
            throw EngineError(20087, "Invalid index page");
        if (p->useCount() > 0)
            throw EngineError(20088, "Cannot remove used page");
    }
    own->dirty.clear();
    while (!own->added.empty()) {
        freePageNumber(own->added.front());
        // An added page written early by a spill may sit in the cache and must go with its number.
        dropFromCache(own->added.front());
        own->addedNumbers.erase(own->added.front().value());
        own->added.erase(own->added.begin());
    }
    own->deleted.clear();
    trimSpareBuffers();
}

void PageManager::freePages()
{
    // Every session is checked before the cache is cleared.
    for (const auto& [id, own] : sessions_) {
        if (!own.dirty.empty())
            throw EngineError(20097, "Cannot free non-commited pages");
    }
    cache_.clear();
    pinnedCachedPages_ = 0;
}

void PageManager::discardAllPages() noexcept
{
    cache_.clear();
    pinnedCachedPages_ = 0;
    sessions_.clear();
    // Reset because it points into sessions_, which was just cleared.
    lastSession_ = nullptr;
}

} // namespace engine
