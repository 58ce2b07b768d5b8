#include "engine/file/sorted_page_list.h"

#include <algorithm>

#include "engine/core/engine_error.h"

namespace engine {

std::vector<SortedPageList::Entry>::const_iterator SortedPageList::lowerBound(PageNo pageNo) const
{
    return std::lower_bound(entries_.begin(), entries_.end(), pageNo,
                            [](const Entry& e, PageNo n) { return e.page->pageNo() < n; });
}

std::vector<SortedPageList::Entry>::iterator SortedPageList::lowerBound(PageNo pageNo)
{
    return std::lower_bound(entries_.begin(), entries_.end(), pageNo,
                            [](const Entry& e, PageNo n) { return e.page->pageNo() < n; });
}

void SortedPageList::reserveForOneMore()
{
    if (entries_.size() < entries_.capacity())
        return;
    entries_.reserve(entries_.capacity() + growStep_);
    growStep_ = std::min<std::size_t>(growStep_ * 2, 10000);
}

Page& SortedPageList::insert(std::unique_ptr<Page> page)
{
    reserveForOneMore();
    Page& p = *page;
    p.setList(this);
    entries_.insert(lowerBound(p.pageNo()), Entry{std::move(page), nextStamp_++});
    return p;
}

Page* SortedPageList::find(PageNo pageNo) const
{
    const auto it = lowerBound(pageNo);
    return it != entries_.end() && it->page->pageNo() == pageNo ? it->page.get() : nullptr;
}

void SortedPageList::touch(PageNo pageNo)
{
    const auto it = lowerBound(pageNo);
    if (it == entries_.end() || it->page->pageNo() != pageNo)
        throw EngineError(20167, "Page not found");
    it->stamp = nextStamp_++;
}

std::unique_ptr<Page> SortedPageList::remove(PageNo pageNo)
{
    if (entries_.empty())
        throw EngineError(20165, "TSortedPageList.Delete - no elements in array!");
    const auto it = lowerBound(pageNo);
    if (it == entries_.end() || it->page->pageNo() != pageNo)
        throw EngineError(20166, "TSortedPageList.Delete - element not found, key = %d, itemCount = %d",
                          pageNo.value(), entries_.size());
    std::unique_ptr<Page> page = std::move(it->page);
    entries_.erase(it);
    page->setList(nullptr);
    return page;
}

Page* SortedPageList::leastRecentlyUsed() const
{
    const auto it = std::min_element(entries_.begin(), entries_.end(),
                                     [](const Entry& a, const Entry& b) { return a.stamp < b.stamp; });
    return it == entries_.end() ? nullptr : it->page.get();
}

std::vector<Page*> SortedPageList::pages() const
{
    std::vector<Page*> out;
    out.reserve(entries_.size());
    for (const Entry& e : entries_)
        out.push_back(e.page.get());
    return out;
}

void SortedPageList::clear()
{
    entries_.clear();
}

} // namespace engine
