#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/file/page.h"

namespace engine {

// Owns a set of page objects found by page number, in use order: inserting or touching an
// entry makes it the most recently used, so the first entry in use order is the least recently
// used. Pages in the list point back to it.
//
// Finding, inserting, touching, removing and naming the least recently used page take constant
// time whatever the size (a hash by page number, and a chain through the entries in use
// order), so a full cache costs no more per page than an empty one.
class SortedPageList {
public:
    SortedPageList() = default;
    SortedPageList(const SortedPageList&) = delete;
    SortedPageList& operator=(const SortedPageList&) = delete;

    // Takes `page` (whose number the list must not hold yet) as the most recently used entry.
    Page& insert(std::unique_ptr<Page> page);
    // The page numbered `pageNo`, or nullptr.
    Page* find(PageNo pageNo) const;
    // Makes the entry of `pageNo` the most recently used. Throws 20167 "Page not found".
    void touch(PageNo pageNo);
    // The same for a page of this list, found without a lookup (it is touched on every
    // release). Throws 20167 "Page not found" for a page of another list.
    void touch(Page& page);
    // Removes the entry and hands its page back (no longer pointing to the list). Throws 20165
    // on an empty list, 20166 when the number is not held.
    std::unique_ptr<Page> remove(PageNo pageNo);
    // The least recently used page, or nullptr when the list is empty.
    Page* leastRecentlyUsed() const;

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    // The pages in ascending page-number order.
    std::vector<Page*> pages() const;
    // The pages in use order, least recently used first.
    std::vector<Page*> inUseOrder() const;
    // Frees every page.
    void clear();

private:
    struct Entry {
        std::unique_ptr<Page> page;
        Entry* older = nullptr;   // neighbours in use order
        Entry* newer = nullptr;
    };

    void linkAsNewest(Entry& e);
    void unlink(Entry& e);

    // Entries do not move once made, so the use-order chain can point at them.
    std::unordered_map<std::int32_t, Entry> entries_;
    // The entries found last, by page number modulo its size: the pages every tree search
    // passes through are found here without walking the hash. A slot is emptied when its
    // entry goes.
    struct Recent {
        std::int32_t pageNo = -1;
        Entry* entry = nullptr;
    };
    mutable std::array<Recent, 64> recent_{};
    Entry* oldest_ = nullptr;
    Entry* newest_ = nullptr;
};

} // namespace engine
