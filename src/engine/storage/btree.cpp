/*
 * Implements the tree-wide operations of a B+-tree over index pages. A BTreeContext holds the page
 * store, the key comparisons and the root, while the node and leaf controllers do the per-page
 * work. Descent picks one child per internal page and ends with a leaf position in a KeyPath;
 * inserts and removes hand that path to the leaf controller. Seeks recurse through the candidate
 * children in the chosen direction. next, prior, numberOf and entryOfNumber walk sibling links
 * under a step bound from the context, so a cycle raises an error instead of looping.
 */
#include "engine/storage/btree.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/engine_error.h"
#include "engine/storage/storage_error_codes.h"

namespace engine {

namespace {

[[noreturn]] void corrupt(std::int32_t pageNo, int entry)
{
    throw EngineError(errc::IndexIntegrity, "Index integrity error. PageNo=%d EntryNo=%d", pageNo, entry);
}

[[noreturn]] void circular(std::int32_t pageNo, int entry)
{
    throw EngineError(errc::IndexCircularLinks, "Index integrity error. Circular links. PageNo=%d EntryNo=%d",
                      pageNo, entry);
}

} // namespace

BTree::BTree(PageStore& store, const BTreeKeyRef& keys, std::int32_t rootPageNo)
    : ctx_(store, keys, rootPageNo), nodes_(ctx_), leaves_(ctx_, nodes_)
{
}

void BTree::checkRoot() const
{
    if (ctx_.root() == -1)
        throw EngineError(errc::InvalidIndexRoot, "Invalid page number");
}

std::int32_t BTree::createRoot()
{
    BTreePage root = ctx_.add(true);
    root.initEmptyRoot();
    ctx_.setRoot(root.pageNo());
    return root.pageNo();
}

void BTree::freeSubtree(std::int32_t pageNo, int depth)
{
    // A depth beyond KeyPath::kMaxDepth is treated as corruption, which also stops recursion on a
    // cyclic child link.
    if (depth > KeyPath::kMaxDepth)
        corrupt(pageNo, 0);
    // Child numbers are copied out and the page handle is closed in its own scope, so no page
    // stays open while the subtrees below are freed.
    std::vector<std::int32_t> children;
    {
        const BTreePage page = ctx_.open(pageNo);
        if (!page.isLeaf())
            for (int i = 0; i < page.entryCount(); ++i)
                children.push_back(page.childPage(i));
    }
    // Each child is freed after its own subtree, bottom up. The page passed in is left for the
    // caller to free.
    for (const std::int32_t child : children) {
        freeSubtree(child, depth + 1);
        ctx_.free(child);
    }
}

void BTree::drop()
{
    checkRoot();
    freeSubtree(ctx_.root(), 1);
    ctx_.free(ctx_.root());
    ctx_.setRoot(-1);
}

void BTree::empty()
{
    checkRoot();
    freeSubtree(ctx_.root(), 1);
    BTreePage root = ctx_.open(ctx_.root());
    root.initEmptyRoot();
}

KeyPath BTree::descend(SearchKey& s)
{
    checkRoot();
    KeyPath path;
    std::int32_t pageNo = ctx_.root();
    for (;;) {
        const BTreePage page = ctx_.open(pageNo);
        if (page.isLeaf()) {
            // At the leaf, the position is the lower bound for s; it can equal entryCount when s
            // sorts after every entry.
            path.push(pageNo, leaves_.lowerBound(page, s), page.entryCount());
            return path;
        }
        const int i = nodes_.childFor(page, s);
        // Each level records the page, the chosen child index and the page's entry count. next and
        // prior use the count to tell when a level is exhausted.
        path.push(pageNo, i, page.entryCount());
        pageNo = page.childPage(i);
    }
}

void BTree::insert(SearchKey& s, std::span<const std::byte> ref)
{
    const KeyPath path = descend(s);
    leaves_.insert(path, s, ref);
}

void BTree::insertAt(const KeyPath& path, std::span<const std::byte> key, std::span<const std::byte> ref)
{
    leaves_.insertAtEntry(path, key, ref);
}

std::optional<KeyPath> BTree::find(SearchKey& s)
{
    KeyPath path = descend(s);
    const KeyPath::Level& at = path.leaf();
    // A position past the leaf's last entry means no match. Otherwise the entry at the lower bound
    // must compare equal to s.
    if (at.entry >= at.entryCount)
        return std::nullopt;
    const BTreePage leaf = ctx_.open(at.pageNo);
    if (ctx_.compareEntry(s, leaf, at.entry) != 0)
        return std::nullopt;
    return path;
}

bool BTree::remove(SearchKey& s)
{
    const std::optional<KeyPath> path = find(s);
    if (!path)
        return false;
    leaves_.remove(*path);
    return true;
}

std::optional<KeyPath> BTree::seek(SearchKey* s, SeekCondition condition, SeekDirection direction)
{
    checkRoot();
    KeyPath path;
    if (!seekIn(ctx_.root(), path, s, condition, direction))
        return std::nullopt;
    return path;
}

bool BTree::seekIn(std::int32_t pageNo, KeyPath& path, SearchKey* s, SeekCondition condition,
                   SeekDirection direction)
{
    std::vector<std::int32_t> children;
    int count = 0;
    BTreeNodeController::Range range;
    {
        const BTreePage page = ctx_.open(pageNo);
        count = page.entryCount();
        if (page.isLeaf()) {
            const std::optional<int> i = leaves_.seek(page, s, condition, direction);
            if (i)
                path.push(pageNo, *i, count);
            return i.has_value();
        }
        range = nodes_.candidates(page, s, condition);
        for (int i = range.from; i <= range.to; ++i)
            children.push_back(page.childPage(i));
    }
    const bool forward = direction == SeekDirection::Forward;
    const int n = static_cast<int>(children.size());
    for (int k = 0; k < n; ++k) {
        // Backward seeks try the candidate children from the last one down. Example: the range
        // 2..4 tries children 4, 3, 2.
        const int c = forward ? k : n - 1 - k;
        path.push(pageNo, range.from + c, count);
        if (seekIn(children[static_cast<std::size_t>(c)], path, s, condition, direction))
            return true;
        path.pop();
    }
    return false;
}

bool BTree::next(KeyPath& path)
{
    if (path.empty())
        throw EngineError(errc::IndexInvalidPosition, "Index error: invalid position");
    // The walk works on a copy, so path stays unchanged when the end is reached or an error is
    // thrown.
    KeyPath moved = path;
    for (std::int64_t steps = 0;; ++steps) {
        if (ctx_.walkTooLong(steps))
            circular(moved.leaf().pageNo, moved.leaf().entry);
        int l = moved.depth() - 1;
        // Finds the deepest level that still has an entry to its right. Every level below it
        // restarts at entry 0 of its next sibling page.
        while (l >= 0 && moved[l].entry >= moved[l].entryCount - 1)
            --l;
        if (l < 0)
            return false;
        ++moved[l].entry;
        for (int k = l + 1; k < moved.depth(); ++k) {
            std::int32_t nextPage = -1;
            {
                const BTreePage page = ctx_.open(moved[k].pageNo);
                nextPage = page.nextPage();
            }
            // Lower levels step to the sibling of their current page instead of reading the
            // parent's child pointer. A missing sibling while a parent still has entries means the
            // chain is broken.
            if (nextPage == -1)
                throw EngineError(errc::IndexInvalidLink, "Index error: invalid page number");
            const BTreePage page = ctx_.open(nextPage);
            moved[k] = {nextPage, 0, page.entryCount()};
        }
        // An empty leaf reached this way is skipped by looping again, and walkTooLong bounds how
        // often that can happen.
        if (moved.leaf().entryCount > 0) {
            path = moved;
            return true;
        }
    }
}

bool BTree::prior(KeyPath& path)
{
    if (path.empty())
        throw EngineError(errc::IndexInvalidPosition, "Index error: invalid position");
    KeyPath moved = path;
    for (std::int64_t steps = 0;; ++steps) {
        if (ctx_.walkTooLong(steps))
            circular(moved.leaf().pageNo, moved.leaf().entry);
        int l = moved.depth() - 1;
        while (l >= 0 && moved[l].entry <= 0)
            --l;
        if (l < 0)
            return false;
        --moved[l].entry;
        for (int k = l + 1; k < moved.depth(); ++k) {
            std::int32_t prevPage = -1;
            {
                const BTreePage page = ctx_.open(moved[k].pageNo);
                prevPage = page.prevPage();
            }
            if (prevPage == -1)
                throw EngineError(errc::IndexInvalidLink, "Index error: invalid page number");
            const BTreePage page = ctx_.open(prevPage);
            // Going backward, each lower level lands on the last entry of its previous sibling. An
            // empty page gives entry −1, and the empty leaf is skipped below.
            moved[k] = {prevPage, page.entryCount() - 1, page.entryCount()};
        }
        if (moved.leaf().entryCount > 0) {
            path = moved;
            return true;
        }
    }
}

BTreePage BTree::leafAt(const KeyPath& path)
{
    if (path.empty())
        throw EngineError(errc::IndexInvalidPosition, "Index error: invalid position");
    BTreePage leaf = ctx_.open(path.leaf().pageNo);
    if (!leaf.isLeaf() || path.leaf().entry < 0 || path.leaf().entry >= leaf.entryCount())
        throw EngineError(errc::IndexInvalidPosition, "Index error: invalid position");
    return leaf;
}

std::int64_t BTree::numberOf(const KeyPath& path)
{
    // The entries on all earlier leaves are added to the 1-based index within this leaf. Example:
    // entry 2 of a leaf whose two predecessors hold 5 and 7 entries gives 3 + 12 = 15.
    std::int64_t number = path.leaf().entry + 1;
    std::int32_t pageNo = ctx_.open(path.leaf().pageNo).prevPage();
    for (std::int64_t steps = 0; pageNo != -1; ++steps) {
        if (ctx_.walkTooLong(steps))
            circular(pageNo, 0);
        const BTreePage page = ctx_.open(pageNo);
        number += page.entryCount();
        pageNo = page.prevPage();
    }
    return number;
}

std::pair<BTreePage, int> BTree::entryOfNumber(std::int64_t n)
{
    checkRoot();
    if (n < 1)
        throw EngineError(errc::IndexInvalidParams, "Index error: invalid params");
    BTreePage page = ctx_.open(ctx_.firstLeaf());
    // Only a single empty leaf with no successor counts as an empty index. An empty first leaf
    // that has siblings is walked past.
    if (page.entryCount() == 0 && page.nextPage() == -1)
        throw EngineError(errc::IndexEmptyForRecNo, "Cannot retrieve record from empty index");
    std::int64_t before = 0;
    for (std::int64_t steps = 0;; ++steps) {
        // Example: with leaves of 4 and 6 entries and n = 7, the first leaf covers 1..4. before
        // becomes 4, and n lands at index 7 − 4 − 1 = 2 on the second leaf.
        if (n <= before + page.entryCount())
            return {std::move(page), static_cast<int>(n - before - 1)};
        before += page.entryCount();
        if (page.nextPage() == -1)
            throw EngineError(errc::IndexRecNoTooLarge, "Cannot set RecNo greater than RecordCount");
        if (ctx_.walkTooLong(steps))
            circular(page.pageNo(), 0);
        page = ctx_.open(page.nextPage());
    }
}

std::int64_t BTree::estimate(SearchKey& lower, SeekCondition lowerCondition, SearchKey& upper,
                             SeekCondition upperCondition, std::int64_t total)
{
    const std::optional<KeyPath> from = seek(&lower, lowerCondition, SeekDirection::Forward);
    const std::optional<KeyPath> to = seek(&upper, upperCondition, SeekDirection::Backward);
    if (!from || !to)
        return 0;
    // A lower match that lies past the upper one makes the span negative, and the clamp turns it
    // into 0.
    const double span = (to->position() - from->position()) * static_cast<double>(total);
    return std::clamp<std::int64_t>(std::llround(span), 0, total);
}

} // namespace engine
