/*
 * Walks an index tree depth-first from the root and throws an EngineError naming the page and
 * entry at the first failure. It checks that each page's root flag matches its depth and that all
 * leaves lie at one depth. It also checks that node separators are ordered and bound their
 * children's keys, and that leaf keys ascend across the whole tree. lastAtLevel_ and nextOfLast_
 * hold, for each level, the page visited last and the next link it named. Pages are visited left
 * to right, so each level's links must form one chain. visited_ catches a child reached a second
 * time.
 */
#include "engine/storage/btree_verifier.h"

#include "engine/core/engine_error.h"
#include "engine/storage/key_path.h"
#include "engine/storage/storage_error_codes.h"

namespace engine {

namespace {

[[noreturn]] void outOfOrder(std::int32_t pageNo, int entry)
{
    throw EngineError(errc::IndexIntegrity, "Index integrity error. PageNo=%d EntryNo=%d", pageNo, entry);
}

[[noreturn]] void badLink(std::int32_t pageNo, int entry)
{
    throw EngineError(errc::IndexBadSiblingLink, "Index integrity error. Invlaid leaf link. PageNo=%d EntryNo=%d",
                      pageNo, entry);
}

std::vector<std::byte> copyOf(std::span<const std::byte> b) { return {b.begin(), b.end()}; }

} // namespace

void BTreeVerifier::verify()
{
    if (ctx_.root() == -1)
        throw EngineError(errc::InvalidIndexRoot, "Invalid page number");
    // State is reset, so one verifier can run more than once.
    visited_.clear();
    lastAtLevel_.clear();
    nextOfLast_.clear();
    leafDepth_ = -1;
    havePrev_ = false;
    visit(ctx_.root(), 1, ctx_.root(), -1);
    // After the walk, the last page of each level must end its chain with a next link of -1.
    for (std::size_t level = 0; level < nextOfLast_.size(); ++level)
        if (nextOfLast_[level] != -1)
            badLink(lastAtLevel_[level], -1);
}

void BTreeVerifier::checkChildNumber(std::int32_t child, std::int32_t pageNo, int entry)
{
    // A child must be a page number inside the store and in use; page 0 is excluded.
    if (child <= 0 || child >= ctx_.store().totalPageCount() || !ctx_.store().isPageUsed(child))
        outOfOrder(pageNo, entry);
    if (visited_.contains(child))
        throw EngineError(errc::IndexCircularLinks, "Index integrity error. Circular links. PageNo=%d EntryNo=%d",
                          pageNo, entry);
}

void BTreeVerifier::checkSiblings(const BTreePage& page, int level, std::int32_t parentPage, int parentEntry)
{
    const auto l = static_cast<std::size_t>(level);
    if (lastAtLevel_.size() <= l) {
        lastAtLevel_.resize(l + 1, -1);
        nextOfLast_.resize(l + 1, -1);
    }
    // The first page at a level needs prevPage -1. Each later page needs prevPage equal to the
    // page before it, and that page's nextPage must name it.
    if (page.prevPage() != lastAtLevel_[l] || (lastAtLevel_[l] != -1 && nextOfLast_[l] != page.pageNo()))
        badLink(parentPage, parentEntry);
    lastAtLevel_[l] = page.pageNo();
    nextOfLast_[l] = page.nextPage();
}

BTreeVerifier::Bounds BTreeVerifier::visit(std::int32_t pageNo, int depth, std::int32_t parentPage,
                                           int parentEntry)
{
    if (depth > KeyPath::kMaxDepth)
        outOfOrder(parentPage, parentEntry);
    visited_.insert(pageNo);
    std::vector<std::int32_t> children;
    std::vector<std::vector<std::byte>> separators;
    {
        const BTreePage page = ctx_.open(pageNo);
        if (page.isRoot() != (depth == 1))
            outOfOrder(pageNo, -1);
        checkSiblings(page, depth - 1, parentPage, parentEntry);
        if (page.isLeaf()) {
            if (leafDepth_ == -1)
                leafDepth_ = depth;
            if (leafDepth_ != depth)
                outOfOrder(parentPage, parentEntry);
            return visitLeaf(page);
        }
        if (page.entryCount() == 0)
            outOfOrder(pageNo, 0);
        for (int i = 0; i < page.entryCount(); ++i) {
            children.push_back(page.childPage(i));
            separators.push_back(copyOf(page.key(i)));
        }
    }
    const BTreeKeyRef& keys = ctx_.keys();
    Bounds bounds;
    const int n = static_cast<int>(children.size());
    for (int i = 0; i < n; ++i) {
        const auto at = static_cast<std::size_t>(i);
        // Separators are compared pairwise from entry 1 on; the key of entry 0 takes part in no
        // check.
        if (i >= 2 && keys.compareStored(separators[at - 1], separators[at]) > 0)
            outOfOrder(pageNo, i);
        checkChildNumber(children[at], pageNo, i);
        const Bounds child = visit(children[at], depth + 1, pageNo, i);
        // An empty child gives no bounds and is skipped.
        if (!child.any)
            continue;
        // A child's keys must lie between its own separator and the next one. Separators 10 and 20
        // reject a child whose first key is 5 or whose last key is 25.
        if (i >= 1 && keys.compareStored(child.first, separators[at]) < 0)
            outOfOrder(pageNo, i);
        if (i + 1 < n && keys.compareStored(child.last, separators[at + 1]) > 0)
            outOfOrder(pageNo, i + 1);
        if (!bounds.any)
            bounds.first = child.first;
        bounds.last = child.last;
        bounds.any = true;
    }
    return bounds;
}

BTreeVerifier::Bounds BTreeVerifier::visitLeaf(const BTreePage& leaf)
{
    const BTreeKeyRef& keys = ctx_.keys();
    for (int i = 0; i < leaf.entryCount(); ++i) {
        const std::span<const std::byte> key = leaf.key(i);
        const std::span<const std::byte> ref = leaf.ref(i);
        if (havePrev_) {
            // prevKey_ carries over from leaf to leaf, so order is checked across the whole tree,
            // not only within a page.
            const int c = keys.compareStored(prevKey_, key);
            bool ordered = c < 0;
            if (c == 0) {
                const auto before = keys.rowIdOfRef(prevRef_);
                const auto after = keys.rowIdOfRef(ref);
                // Equal stored keys pass when keys are shortened, since the full keys may still
                // differ. Otherwise both RowIDs must be readable and strictly rising.
                ordered = keys.truncatesKeys() || (before && after && *before < *after);
            }
            if (!ordered)
                outOfOrder(leaf.pageNo(), i);
        }
        prevKey_.assign(key.begin(), key.end());
        prevRef_.assign(ref.begin(), ref.end());
        havePrev_ = true;
    }
    Bounds b;
    if (leaf.entryCount() > 0) {
        b.first = copyOf(leaf.key(0));
        b.last = copyOf(leaf.key(leaf.entryCount() - 1));
        b.any = true;
    }
    return b;
}

} // namespace engine
