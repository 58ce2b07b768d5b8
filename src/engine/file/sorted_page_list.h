#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/file/page.h"

namespace engine {

// Owns a set of page objects kept sorted by page number (binary search), each with a use stamp
// from a running counter: inserting or touching an entry gives it the next stamp, so the entry
// with the smallest stamp is the least recently used. Pages in the list point back to it.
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
    // Removes the entry and hands its page back (no longer pointing to the list). Throws 20165
    // on an empty list, 20166 when the number is not held.
    std::unique_ptr<Page> remove(PageNo pageNo);
    // The least recently used page, or nullptr when the list is empty.
    Page* leastRecentlyUsed() const;

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    // The pages in ascending page-number order.
    std::vector<Page*> pages() const;
    // Frees every page.
    void clear();

private:
    struct Entry {
        std::unique_ptr<Page> page;
        std::uint64_t stamp;
    };

    std::vector<Entry>::const_iterator lowerBound(PageNo pageNo) const;
    std::vector<Entry>::iterator lowerBound(PageNo pageNo);
    void reserveForOneMore();

    std::vector<Entry> entries_;
    std::uint64_t nextStamp_ = 0;
    std::size_t growStep_ = 1000;   // storage grows by 1000, 2000, 4000 ... up to 10000 entries
};

} // namespace engine
