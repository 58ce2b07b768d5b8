#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "engine/storage/btree_context.h"
#include "engine/storage/btree_leaf_controller.h"
#include "engine/storage/btree_node_controller.h"
#include "engine/storage/key_path.h"
#include "engine/storage/seek_condition.h"

namespace engine {

// One B+-tree in index pages (type 12), the code every index shares: descent, insert and
// delete with their splits and merges, seeks, moving along the entries, entry numbers and
// estimates. Keys are known only through the BTreeKeyRef; references are bytes. The root
// keeps its page number for the life of the tree. Every operation that needs the root fails
// with "Invalid page number" while there is none (-1). Walks along page links are bounded,
// so a corrupt tree fails instead of looping.
class BTree {
public:
    BTree(PageStore& store, const BTreeKeyRef& keys, std::int32_t rootPageNo);
    BTree(const BTree&) = delete;
    BTree& operator=(const BTree&) = delete;

    std::int32_t root() const { return ctx_.root(); }
    const BTreeContext& context() const { return ctx_; }

    // Allocates and initialises an empty root leaf and makes it this tree's root; returns its
    // page number.
    std::int32_t createRoot();
    // Frees every page of the tree including the root; the tree has no root afterwards.
    void drop();
    // Frees every page but the root and makes the root an empty leaf again.
    void empty();

    // Inserts the entry (s.stored, ref), after the entries not above it.
    void insert(SearchKey& s, std::span<const std::byte> ref);
    // The path insert() descends for `s`: the leaf entry it would go before. A lookup can
    // keep it and insert there later without a second descent.
    KeyPath insertionPath(SearchKey& s) { return descend(s); }
    // Inserts the entry (stored key `key`, ref) at `path`, which insertionPath() gave for a
    // search key that orders like it against every entry, the tree unchanged since. No entry
    // may equal it: the path's leaf entry is then the entry's place.
    void insertAt(const KeyPath& path, std::span<const std::byte> key, std::span<const std::byte> ref);
    // Removes the entry equal to `s` (exactly, and by RowID when `s` carries one); false when
    // there is none.
    bool remove(SearchKey& s);
    // The path of the entry equal to `s` (as for remove); nullopt when there is none.
    std::optional<KeyPath> find(SearchKey& s);

    // The path of the first (forward) or last (backward) entry in index order for which
    // entry ⟨condition⟩ s holds; `s` is null for SeekCondition::None. nullopt when none does.
    std::optional<KeyPath> seek(SearchKey* s, SeekCondition condition, SeekDirection direction);
    std::optional<KeyPath> first() { return seek(nullptr, SeekCondition::None, SeekDirection::Forward); }
    std::optional<KeyPath> last() { return seek(nullptr, SeekCondition::None, SeekDirection::Backward); }
    // Move `path` to the next / previous entry; false at the end (the path is then unchanged).
    // Throws "Index error: invalid position" on an empty path and "Index error: invalid page
    // number" when a level ends before its parent does.
    bool next(KeyPath& path);
    bool prior(KeyPath& path);

    // The leaf `path` ends in, opened, with the path's entry index checked against it.
    // Throws "Index error: invalid position".
    BTreePage leafAt(const KeyPath& path);

    // Number (1-based, in index order) of the entry `path` points at.
    std::int64_t numberOf(const KeyPath& path);
    // The leaf and entry index of entry number n (1-based). Throws "Cannot retrieve record from
    // empty index" and "Cannot set RecNo greater than RecordCount".
    std::pair<BTreePage, int> entryOfNumber(std::int64_t n);

    // Estimated number of entries between a lower bound (Greater / GreaterOrEqual `lower`) and
    // an upper bound (Less / LessOrEqual `upper`), out of `total`: the difference of the two
    // seek positions times total, rounded and clamped to 0..total; 0 when a seek finds nothing.
    std::int64_t estimate(SearchKey& lower, SeekCondition lowerCondition, SearchKey& upper,
                          SeekCondition upperCondition, std::int64_t total);

private:
    void checkRoot() const;
    KeyPath descend(SearchKey& s);
    bool seekIn(std::int32_t pageNo, KeyPath& path, SearchKey* s, SeekCondition condition,
                SeekDirection direction);
    void freeSubtree(std::int32_t pageNo, int depth);

    BTreeContext ctx_;
    BTreeNodeController nodes_;
    BTreeLeafController leaves_;
};

} // namespace engine
