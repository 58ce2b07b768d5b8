/*
 * Keeps owned pages in a hash map by page number, chains the map's entries from oldest_ to newest_
 * in use order, and caches recent lookups in a small array. Inserting and touching relink an entry
 * at the newest end, remove unlinks it and empties any cache slot pointing at it, and clear
 * empties all three, so no chain or cache pointer outlives its entry.
 */
#include "engine/file/sorted_page_list.h"

#include <algorithm>

#include "engine/core/engine_error.h"

namespace engine {

void SortedPageList::linkAsNewest(Entry& e)
{
    e.older = newest_;
    e.newer = nullptr;
    if (newest_)
        newest_->newer = &e;
    else
        oldest_ = &e;
    newest_ = &e;
}

// Each conditional patches either the neighbour's link or the list end, so the same two lines
// handle a middle, first, last or only entry.
void SortedPageList::unlink(Entry& e)
{
    (e.older ? e.older->newer : oldest_) = e.newer;
    (e.newer ? e.newer->older : newest_) = e.older;
    e.older = e.newer = nullptr;
}

Page& SortedPageList::insert(std::unique_ptr<Page> page)
{
    Page& p = *page;
    // operator[] constructs the entry inside the map, where it stays at the same address until
    // erased, even when the map rehashes.
    Entry& e = entries_[p.pageNo().value()];
    p.setList(this, &e);
    e.page = std::move(page);
    linkAsNewest(e);
    return p;
}

Page* SortedPageList::find(PageNo pageNo) const
{
    // Page numbers share a slot modulo 64 (pages 3 and 67 both use slot 3), so the stored number
    // is compared too; the unsigned cast keeps a negative number from giving a negative index.
    Recent& slot = recent_[static_cast<std::uint32_t>(pageNo.value()) % recent_.size()];
    if (slot.entry && slot.pageNo == pageNo.value())
        return slot.entry->page.get();
    const auto it = entries_.find(pageNo.value());
    if (it == entries_.end())
        return nullptr;
    // The cache is mutable but the map is const in this method, hence the const_cast.
    slot = {pageNo.value(), const_cast<Entry*>(&it->second)};
    return it->second.page.get();
}

void SortedPageList::touch(PageNo pageNo)
{
    const auto it = entries_.find(pageNo.value());
    if (it == entries_.end())
        throw EngineError(20167, "Page not found");
    if (newest_ == &it->second)
        return;
    unlink(it->second);
    linkAsNewest(it->second);
}

void SortedPageList::touch(Page& page)
{
    if (page.list() != this || !page.listSlot())
        throw EngineError(20167, "Page not found");
    // The slot is the entry address that insert gave the page through setList.
    Entry& e = *static_cast<Entry*>(page.listSlot());
    if (newest_ == &e)
        return;
    unlink(e);
    linkAsNewest(e);
}

std::unique_ptr<Page> SortedPageList::remove(PageNo pageNo)
{
    if (entries_.empty())
        throw EngineError(20165, "TSortedPageList.Delete - no elements in array!");
    const auto it = entries_.find(pageNo.value());
    if (it == entries_.end())
        throw EngineError(20166, "TSortedPageList.Delete - element not found, key = %d, itemCount = %d",
                          pageNo.value(), entries_.size());
    unlink(it->second);
    // Only the slot at this number's index can point at the entry.
    if (Recent& slot = recent_[static_cast<std::uint32_t>(pageNo.value()) % recent_.size()]; slot.entry == &it->second)
        slot = {};
    std::unique_ptr<Page> page = std::move(it->second.page);
    entries_.erase(it);
    page->setList(nullptr);
    return page;
}

Page* SortedPageList::leastRecentlyUsed() const
{
    return oldest_ ? oldest_->page.get() : nullptr;
}

std::vector<Page*> SortedPageList::pages() const
{
    std::vector<Page*> out;
    out.reserve(entries_.size());
    for (const auto& [number, e] : entries_)
        out.push_back(e.page.get());
    // Map order is arbitrary, hence the sort.
    std::sort(out.begin(), out.end(), [](const Page* a, const Page* b) { return a->pageNo() < b->pageNo(); });
    return out;
}

std::vector<Page*> SortedPageList::inUseOrder() const
{
    std::vector<Page*> out;
    out.reserve(entries_.size());
    for (const Entry* e = oldest_; e; e = e->newer)
        out.push_back(e->page.get());
    return out;
}

void SortedPageList::clear()
{
    entries_.clear();
    recent_.fill({});
    oldest_ = newest_ = nullptr;
}

} // namespace engine
