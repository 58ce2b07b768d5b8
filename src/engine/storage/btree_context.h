#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/storage/btree_key_ref.h"
#include "engine/storage/btree_page.h"
#include "engine/storage/page_store.h"

namespace engine {

// What every part of one tree's code shares: the session's pages, the key description and
// the root page. Opens pages as tree pages and compares search keys with their entries.
class BTreeContext {
public:
    BTreeContext(PageStore& store, const BTreeKeyRef& keys, std::int32_t rootPageNo)
        : store_(store), keys_(keys), root_(rootPageNo)
    {
    }

    PageStore& store() const { return store_; }
    const BTreeKeyRef& keys() const { return keys_; }
    std::int32_t root() const { return root_; }
    void setRoot(std::int32_t pageNo) { root_ = pageNo; }

    // Reads page `pageNo` as a page of this tree (see BTreePage::open for what it checks).
    BTreePage open(std::int32_t pageNo) const;
    // Allocates a page of type 12 with a fresh, empty, non-root header.
    BTreePage add(bool leaf) const;
    void free(std::int32_t pageNo) const { store_.deletePage(pageNo); }

    // Compares `s` with entry i of `page`. On leaves the comparison is exact and, when `s`
    // carries a RowID, equal keys are ordered by RowID; on nodes it is prefix-wise.
    int compareEntry(SearchKey& s, const BTreePage& page, int i) const;

    // The first entry key of the subtree under `pageNo` (entry 0 followed down to a leaf, then
    // along the leaves past empty ones); nullopt when the subtree holds no entry.
    std::optional<std::vector<std::byte>> smallestKey(std::int32_t pageNo) const;
    // Compares `s` (exactly, with its RowID) with the first entry of the subtree under
    // `pageNo`; 1 when the subtree is empty.
    int compareFirstEntry(SearchKey& s, std::int32_t pageNo) const;
    // Page numbers of the leftmost and rightmost leaves.
    std::int32_t firstLeaf() const;
    std::int32_t lastLeaf() const;

    // True when a walk along page links has taken more `steps` than the file has pages, so it
    // must be going round a cycle. The page count is asked for once per context, and only when
    // a walk gets that long: most walks take a step or two.
    bool walkTooLong(std::int64_t steps) const;

private:
    // The leaf and entry index holding the first entry under `pageNo`, if any.
    std::optional<std::pair<BTreePage, int>> firstEntryUnder(std::int32_t pageNo) const;

    PageStore& store_;
    const BTreeKeyRef& keys_;
    std::int32_t root_;
    mutable std::int64_t walkLimit_ = 0;   // 0 until the page count was asked for
};

} // namespace engine
