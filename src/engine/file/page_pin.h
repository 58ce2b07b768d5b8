#pragma once

#include <optional>
#include <utility>

#include "engine/file/page.h"
#include "engine/file/page_manager.h"

namespace engine {

// A page pinned in the page cache for one scope: fetched or added on construction, released
// exactly once when the pin goes away — also when an exception leaves the scope — so that no
// session ends with a page still pinned.
class PagePin {
public:
    // Pins page `pageNo` for `session` (PageManager::getPage; its errors pass through).
    static PagePin get(PageManager& pages, SessionId session, PageNo pageNo, bool checkVersion,
                       std::optional<PageType> expectedType)
    {
        return PagePin(pages, pages.getPage(session, pageNo, checkVersion, expectedType));
    }
    // Pins a new page of `type` for `session` (PageManager::addPage; its errors pass through).
    static PagePin add(PageManager& pages, SessionId session, PageType type)
    {
        return PagePin(pages, pages.addPage(session, type));
    }

    PagePin(PagePin&& other) noexcept
        : pages_(other.pages_), page_(std::exchange(other.page_, nullptr))
    {
    }
    PagePin& operator=(PagePin&& other) noexcept
    {
        if (this != &other) {
            release();
            pages_ = other.pages_;
            page_ = std::exchange(other.page_, nullptr);
        }
        return *this;
    }
    PagePin(const PagePin&) = delete;
    PagePin& operator=(const PagePin&) = delete;
    ~PagePin() { release(); }

    Page& operator*() const { return *page_; }
    Page* operator->() const { return page_; }

    // Releases the page now; the pin is empty afterwards.
    void release() noexcept
    {
        if (page_)
            pages_->releasePage(*std::exchange(page_, nullptr));
    }

private:
    PagePin(PageManager& pages, Page& page) : pages_(&pages), page_(&page) {}

    PageManager* pages_;
    Page* page_;
};

} // namespace engine
