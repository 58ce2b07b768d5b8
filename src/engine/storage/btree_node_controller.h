#pragma once

#include <cstdint>
#include <span>

#include "engine/storage/btree_context.h"
#include "engine/storage/key_path.h"
#include "engine/storage/seek_condition.h"

namespace engine {

// Keeps the levels above the leaves: picks children on the way down, and carries out the
// structural changes every level shares — inserting an entry with page splits that run up the
// path (the root keeps its page number and the tree grows by one level), and, after an entry
// was removed, merging an underfull page into a neighbour, removing its entry from the parent
// with the separator rules, and collapsing a root left with one child.
class BTreeNodeController {
public:
    explicit BTreeNodeController(const BTreeContext& ctx) : ctx_(ctx) {}

    // The child a descent for `s` takes: the last entry whose separator is at or below `s`
    // (entry 0 covers every key below entry 1). Separators compare prefix-wise; a tie with a
    // search that carries a RowID is settled exactly against the first entry of the child.
    // Throws "Internal index error" on a leaf.
    int childFor(const BTreePage& node, SearchKey& s) const;

    // Children a seek tries, as an inclusive range of entry indexes (from > to: none).
    struct Range {
        int from = 0;
        int to = -1;
    };
    // `s` is null for SeekCondition::None.
    Range candidates(const BTreePage& node, SearchKey* s, SeekCondition condition) const;

    // Inserts (key, ref) at position `pos` of the page at `level` of `path`. A page that
    // overflows is split in two halves (n div 2 entries stay) and the new right half's first
    // key goes to the parent; a root that overflows moves its halves into two new pages.
    void insertAt(const KeyPath& path, int level, int pos, std::span<const std::byte> key,
                  std::span<const std::byte> ref) const;

    // To be called after an entry was removed from the page at `level` of `path`: merges the
    // page, when it underflows, into its left neighbour or else its right neighbour, as far as
    // the entries fit (an empty page always goes), and collapses the root when it is a node
    // with a single entry. Frees the pages that go.
    void rebalance(const KeyPath& path, int level) const;

private:
    enum class MergeSide { Left, Right };

    int compareSeparator(SearchKey& s, const BTreePage& node, int i) const;
    void splitPage(const KeyPath& path, int level, BTreePage page, std::span<const std::byte> all, int n) const;
    void splitRoot(BTreePage root, std::span<const std::byte> all, int n) const;
    bool mergeLeft(const KeyPath& path, int level, BTreePage& page) const;
    bool mergeRight(const KeyPath& path, int level, BTreePage& page) const;
    void removeChild(const KeyPath& path, int level, MergeSide side) const;
    void collapseRoot(BTreePage root) const;
    // Gives entry 0 of a node the smallest key of its subtree before it stops being entry 0.
    void makeProperSeparator(BTreePage& node) const;

    const BTreeContext& ctx_;
};

} // namespace engine
