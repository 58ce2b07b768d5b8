/*
 * Implements leaf-level work on top of BTreeContext::compareEntry, which compares leaf entries
 * exactly and orders equal keys by RowID. lowerBound and upperBound are binary searches. seek uses
 * them to pick the first or last matching entry of a leaf, and insert uses upperBound to place a
 * new entry after its equals. The structural work is passed on: both inserts hand the entry to
 * BTreeNodeController::insertAt at the leaf's level of the path, and remove deletes the entry and
 * then calls rebalance.
 */
#include "engine/storage/btree_leaf_controller.h"

#include "engine/core/engine_error.h"
#include "engine/storage/storage_error_codes.h"

namespace engine {

int BTreeLeafController::lowerBound(const BTreePage& leaf, SearchKey& s) const
{
    int lo = 0;
    int hi = leaf.entryCount();
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        // lo ends at the first entry that s is not above. Example: entries 10,20,20,30 with s=20
        // give 1.
        if (ctx_.compareEntry(s, leaf, mid) <= 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

int BTreeLeafController::upperBound(const BTreePage& leaf, SearchKey& s) const
{
    int lo = 0;
    int hi = leaf.entryCount();
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        // The strict comparison steps past equal entries: entries 10,20,20,30 with s=20 give 3.
        if (ctx_.compareEntry(s, leaf, mid) < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

std::optional<int> BTreeLeafController::seek(const BTreePage& leaf, SearchKey* s, SeekCondition condition,
                                             SeekDirection direction) const
{
    const int n = leaf.entryCount();
    if (n == 0)
        return std::nullopt;
    const bool forward = direction == SeekDirection::Forward;
    // Without a key or a condition every entry qualifies, so the seek takes the leaf's first or
    // last entry.
    if (!s || condition == SeekCondition::None)
        return forward ? 0 : n - 1;
    // An index becomes a result only when its condition held and it lies inside the leaf.
    auto entryIf = [&](int i, bool ok) { return ok && i >= 0 && i < n ? std::optional<int>(i) : std::nullopt; };
    // Entry i against the key: the entry is below the key when the key compares above it.
    auto entryBelow = [&](int i) { return ctx_.compareEntry(*s, leaf, i) > 0; };
    auto entryAbove = [&](int i) { return ctx_.compareEntry(*s, leaf, i) < 0; };
    switch (condition) {
    case SeekCondition::Equal: {
        // Forward takes the first equal entry and backward the last. For 10,20,20,30 with s=20
        // that is 1 or 2, and the compare confirms the entry really equals s.
        const int i = forward ? lowerBound(leaf, *s) : upperBound(leaf, *s) - 1;
        return entryIf(i, i >= 0 && i < n && ctx_.compareEntry(*s, leaf, i) == 0);
    }
    case SeekCondition::Less:
        // Forward Less can only answer with entry 0, and only when it is below s. Backward takes
        // lowerBound-1, the last entry below s; that is -1 when there is none, and entryIf rejects
        // it.
        return forward ? entryIf(0, entryBelow(0)) : entryIf(lowerBound(leaf, *s) - 1, true);
    case SeekCondition::Greater:
        // Mirrors Less: backward can only answer with the last entry, and forward takes
        // upperBound, the first entry above s.
        return forward ? entryIf(upperBound(leaf, *s), true) : entryIf(n - 1, entryAbove(n - 1));
    case SeekCondition::LessOrEqual:
        return forward ? entryIf(0, !entryAbove(0)) : entryIf(upperBound(leaf, *s) - 1, true);
    case SeekCondition::GreaterOrEqual:
        return forward ? entryIf(lowerBound(leaf, *s), true) : entryIf(n - 1, !entryBelow(n - 1));
    case SeekCondition::None:
        break;
    }
    return std::nullopt;
}

void BTreeLeafController::insert(const KeyPath& path, SearchKey& s, std::span<const std::byte> ref) const
{
    // The leaf is the last level of the path.
    const int level = path.depth() - 1;
    int pos = 0;
    {
        const BTreePage leaf = ctx_.open(path[level].pageNo);
        pos = upperBound(leaf, s);
    }
    nodes_.insertAt(path, level, pos, s.stored, ref);
}

void BTreeLeafController::insertAtEntry(const KeyPath& path, std::span<const std::byte> stored,
                                        std::span<const std::byte> ref) const
{
    const int level = path.depth() - 1;
    nodes_.insertAt(path, level, path[level].entry, stored, ref);
}

void BTreeLeafController::remove(const KeyPath& path) const
{
    const int level = path.depth() - 1;
    {
        BTreePage leaf = ctx_.open(path[level].pageNo);
        const int i = path[level].entry;
        if (leaf.entryCount() == 0)
            throw EngineError(errc::IndexPageEmpty, "Index error: page is empty");
        // The position is checked here because removeEntry itself does not check it.
        if (i < 0 || i >= leaf.entryCount())
            throw EngineError(errc::IndexInvalidPosition, "Index error: invalid position");
        leaf.removeEntry(i);
        leaf.markDirty();
    }
    // rebalance sees the leaf after the removal and merges it if it now underflows.
    nodes_.rebalance(path, level);
}

} // namespace engine
