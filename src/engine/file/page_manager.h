#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <span>
#include <unordered_set>
#include <vector>

#include "engine/file/page.h"
#include "engine/file/page_no.h"
#include "engine/file/page_type.h"
#include "engine/file/session_id.h"
#include "engine/file/sorted_page_list.h"

namespace engine {

// The page cache of one database, shared by all its sessions, plus each session's uncommitted
// page set. Every structure reaches its pages through here:
//
//     Page& p = pages.getPage(session, n, true, PageType::TableRecord);   // pinned
//     ... change p.data() ...; p.setModified();
//     pages.releasePage(p);                                                // unpinned
//     pages.commitSession(session);                                        // written
//
// Guarantees: a page number has at most one object per list; a page pinned by one session is
// refused to every other session; clean pages stay cached (at most `cacheCapacity`, least
// recently used evicted first); changed, added and deleted pages stay private to their session
// until it commits (written to the file) or rolls back (dropped). Reading and writing pages and
// handing out page numbers are left to the derived class (DiskPageManager).
//
// Rules for callers: release a page as often as you fetched or added it, before the session
// commits or rolls back; do not touch a page after its last release. The manager takes no lock
// of its own: callers serialise all calls (the database object's critical section).
class PageManager {
public:
    // `cacheCapacity`: the most clean pages kept in the shared cache.
    explicit PageManager(std::size_t cacheCapacity);
    // Frees every page, committed or not, without raising (see freePages).
    virtual ~PageManager();
    PageManager(const PageManager&) = delete;
    PageManager& operator=(const PageManager&) = delete;

    // min(free physical memory ÷ 65536, 1000) pages.
    static std::size_t defaultCacheCapacity();

    std::int32_t pageSize() const { return pageSize_; }
    std::int32_t pageDataSize() const { return pageSize_ - static_cast<std::int32_t>(PageHeader::kSize); }
    std::size_t cacheCapacity() const { return cacheCapacity_; }
    std::size_t cachedPageCount() const { return cache_.size(); }
    // True when the session has dirty, added or deleted pages not yet committed.
    bool hasSessionChanges(SessionId session) const;

    // --- operations of the cache ----------------------------------------------------------

    // Returns page `pageNo` pinned for `session`: its own uncommitted copy when it has one,
    // else the cached one (with `checkVersion`, revalidated as isCachedPageValid decides), else
    // read from the file and cached. `expectedType` nullopt accepts any type.
    // Throws 20186 "Invalid Session ID" for session −1; 20153 "Invalid page type. Possible data
    // corruption. Expecting type %d, but found %d" when a page read from the file has another
    // type; 20090 "Page is used by other session" when another session has it pinned.
    virtual Page& getPage(SessionId session, PageNo pageNo, bool checkVersion,
                          std::optional<PageType> expectedType);

    // Page `pageNo` for reading only. When the session's own set or the shared cache holds it,
    // it is pinned as by getPage (`page` names it, to be released). Otherwise, when the derived
    // class can show the stored page in place (viewStoredPage), its bytes come with no page
    // object: nothing is read, nothing enters the cache, nothing is to be released. Otherwise
    // as getPage. Throws as getPage.
    struct PageRead {
        Page* page = nullptr;
        std::span<const std::byte> bytes;
    };
    PageRead peekPage(SessionId session, PageNo pageNo);

    // Returns a new page pinned for `session`: a fresh number (assignPageNumber), a zero data
    // area, type `type`, a random version; it joins the session's dirty and added sets.
    // A session whose dirty set has grown to four times the cache's size (at least 1024 pages)
    // first writes the pages it added and left alone longest until the set is back at half that:
    // nothing committed refers to them, so no reader can tell, and a long transaction does not
    // hold everything it wrote in memory. Throws 20186; 20064 "Invalid page number" when no
    // number could be assigned; the write errors of writePage.
    Page& addPage(SessionId session, PageType type);

    // Unpins `page`. At the last release a modified page moves into its session's dirty set and
    // a clean one becomes the most recently used; a cache over capacity then evicts its least
    // recently used page if nobody holds it.
    void releasePage(Page& page);

    // Records that `session` deletes `pageNo`; the page goes away when the session commits.
    virtual void deletePage(SessionId session, PageNo pageNo);

    // Frees the session's deleted pages (freePageNumber), writes its dirty pages in ascending
    // order (writePage) and moves them into the cache while it has room. Throws 20152 "Some
    // session pages not released" when the session still pins a cached page, 20085 "Invalid
    // page" / 20086 "Cannot write used page" for a dirty page that is not modified / still
    // pinned; these checks run before anything is written. A failure while writing leaves the
    // pages in the dirty set for rollbackSession.
    virtual void commitSession(SessionId session);

    // Drops the session's dirty pages (the file keeps the committed content) and gives its added
    // page numbers back (freePageNumber), dropping cached copies of added pages written early.
    // Throws 20087 "Invalid index page" / 20088 "Cannot remove used page" for a dirty page that
    // is not modified / still pinned, before anything is dropped.
    void rollbackSession(SessionId session);

    // Frees all cached pages. Throws 20097 "Cannot free non-commited pages" when a session still
    // has uncommitted pages (nothing is freed then).
    void freePages();

    // --- what the derived class provides --------------------------------------------------

    // Number of pages in the file, freshly read.
    virtual std::int32_t getTotalPageCount() = 0;
    // Whether `session` may trust `page` from the cache without looking at the file. Always
    // true here (single-user).
    virtual bool isCachedPageValid(SessionId session, const Page& page);
    // Notes that `page` was validated for `session`. Nothing here.
    virtual void rememberPageValidity(SessionId session, Page& page);
    // Reads the page numbered page.pageNo() into it (allocating its buffer); false when the read
    // failed, the page then carrying version 0x7FFFFFFF.
    virtual bool readPage(Page& page) = 0;
    // Writes `page` to the file, advancing its version.
    virtual void writePage(Page& page) = 0;
    // Writes `pages` (ascending page numbers) as writePage would; a file may send neighbours
    // out together. Here one writePage each.
    virtual void writePages(std::span<Page* const> pages);
    // The stored version of page `pageNo`; 0x7FFFFFFF when it cannot be read.
    virtual std::int32_t readPageVersion(PageNo pageNo) = 0;

protected:
    void setPageSize(std::int32_t pageSize) { pageSize_ = pageSize; }
    // Gives `page` a newly allocated number and a fresh initialised buffer.
    virtual void assignPageNumber(Page& page) = 0;
    // Marks the page free in the file.
    virtual void freePageNumber(PageNo pageNo) = 0;
    // The stored bytes of page `pageNo` in place, when they can be shown without reading;
    // nullopt here.
    virtual std::optional<std::span<const std::byte>> viewStoredPage(PageNo pageNo);
    // Checks done before a session commit writes anything (see commitSession).
    void checkCommittable(SessionId session) const;
    // Steps of commitSession after checkCommittable: deleted pages, then dirty pages.
    void writeSessionPages(SessionId session);
    // Frees every page object and forgets all session sets, committed or not.
    void discardAllPages() noexcept;
    // A random number in [low, high] from the manager's own generator.
    std::int32_t randomInRange(std::int32_t low, std::int32_t high);
    // The buffer of a page that left memory (evicted, or written and not cached), for the next
    // page read or added; empty when there is none. Saves the allocator a 4 KiB block per page
    // read into a full cache or added by a long session.
    std::vector<std::byte> takeSpareBuffer();

private:
    struct SessionPages {
        SortedPageList dirty;
        std::vector<PageNo> added;                     // in the order they were added
        std::unordered_set<std::int32_t> addedNumbers; // the same, to look up
        std::vector<PageNo> deleted;
    };

    SessionPages& sessionPages(SessionId session);
    // The session's page sets, nullptr when it has none yet.
    SessionPages* findSessionPages(SessionId session) const;
    // Re-reads a cached page whose on-disk version moved on.
    void refreshCachedPage(Page& page);
    // Removes page `pageNo` from the cache; a pinned one is only marked stale.
    void dropFromCache(PageNo pageNo);
    // Puts a just-written page into the cache when it has room, replacing an older copy.
    void cacheWrittenPage(std::unique_ptr<Page> page);
    void evictOneIfOverCapacity();
    // Dirty pages a session may hold before it writes added pages early (see addPage).
    std::size_t spillLimit() const;
    void spillAddedPages(SessionPages& own);
    // Writes `pages` of the session's dirty set (ascending numbers) and moves them to the cache.
    void writeOut(SessionPages& own, std::span<Page* const> pages);
    // Keeps the buffer of a page object about to be destroyed for reuse.
    void keepSpareBuffer(Page& page);
    // Back to a few dozen spare buffers once a session has committed or rolled back.
    void trimSpareBuffers();

    std::int32_t pageSize_ = 0;
    std::size_t cacheCapacity_;
    SortedPageList cache_;
    std::size_t pinnedCachedPages_ = 0;   // pins held on pages of the shared cache
    std::vector<std::vector<std::byte>> spareBuffers_;
    std::vector<Page*> spillBatch_;
    std::map<std::int32_t, SessionPages> sessions_;   // entries stay until discardAllPages
    mutable std::int32_t lastSessionId_ = 0;
    mutable SessionPages* lastSession_ = nullptr;   // the entry findSessionPages found last
    std::mt19937 random_;
};

} // namespace engine
