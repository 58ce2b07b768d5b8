/*
 * Adapts the page manager to the PageStore interface for one session: every call passes the stored
 * SessionId and wraps the int32 page number in PageNo. Fetched and added pages come back as
 * PageHandles that carry the pinned Page as their token. When a handle is released, releasePage
 * marks the page modified if the handle was dirtied and then unpins it. A peeked page may carry no
 * Page, and releasePage recognizes that case by the null token.
 */
#include "engine/storage/session_page_store.h"

#include "engine/file/database_free_space_manager.h"

namespace engine {

PageHandle SessionPageStore::getPage(std::int32_t pageNo)
{
    Page& p = pages_.getPage(session_, PageNo(pageNo), true, std::nullopt);
    return PageHandle(*this, pageNo, p.bytes(), &p);
}

PageHandle SessionPageStore::peekPage(std::int32_t pageNo)
{
    const PageManager::PageRead read = pages_.peekPage(session_, PageNo(pageNo));
    // The handle is read-only: markDirty refuses, so the stored bytes are never written.
    const std::span<std::byte> bytes(const_cast<std::byte*>(read.bytes.data()), read.bytes.size());
    return PageHandle(*this, pageNo, bytes, read.page, true);
}

PageHandle SessionPageStore::addPage(std::uint16_t pageType)
{
    Page& p = pages_.addPage(session_, static_cast<PageType>(pageType));
    return PageHandle(*this, p.pageNo().value(), p.bytes(), &p);
}

void SessionPageStore::deletePage(std::int32_t pageNo)
{
    pages_.deletePage(session_, PageNo(pageNo));
}

bool SessionPageStore::isPageUsed(std::int32_t pageNo)
{
    return pages_.freeSpace().isPageUsed(PageNo(pageNo));
}

std::int32_t SessionPageStore::totalPageCount()
{
    return pages_.getTotalPageCount();
}

void SessionPageStore::releasePage(std::int32_t, void* token, bool dirty)
{
    if (!token)
        return;   // a stored page shown in place: nothing was pinned
    Page& p = *static_cast<Page*>(token);
    // The modified flag is set while the page is still pinned, before it is handed back.
    if (dirty)
        p.setModified();
    pages_.releasePage(p);
}

} // namespace engine
