/*
 * Implements the helpers every part of one tree shares: opening and allocating tree pages through
 * the page store with the tree's key and reference sizes, comparing a search key with an entry,
 * and descending to the leftmost or rightmost leaf. Each descent stops at KeyPath::kMaxDepth, and
 * a node with no entries raises an index integrity error. firstEntryUnder feeds both smallestKey
 * and compareFirstEntry, and walks right past empty leaves. walkTooLong bounds that walk, asking
 * the store for its page count once and caching it in walkLimit_.
 */
#include "engine/storage/btree_context.h"

#include "engine/core/engine_error.h"
#include "engine/storage/key_path.h"
#include "engine/storage/storage_error_codes.h"

namespace engine {

namespace {
// Raises the integrity error with the page and entry where the tree was found inconsistent; being
// noreturn, it also ends the loops that call it.
[[noreturn]] void corrupt(std::int32_t pageNo, int entry)
{
    throw EngineError(errc::IndexIntegrity, "Index integrity error. PageNo=%d EntryNo=%d", pageNo, entry);
}
} // namespace

BTreePage BTreeContext::open(std::int32_t pageNo) const
{
    return BTreePage::open(store_.getPage(pageNo), keys_.keySize(), keys_.leafRefSize());
}

BTreePage BTreeContext::add(bool leaf) const
{
    return BTreePage::create(store_.addPage(BTreePage::kPageType), keys_.keySize(), keys_.leafRefSize(), leaf);
}

int BTreeContext::compareEntry(SearchKey& s, const BTreePage& page, int i) const
{
    if (!page.isLeaf())
        return keys_.compare(s, page.key(i), {}, KeyMatch::Prefix);
    // The reference follows a key of up to a few hundred bytes, on another cache line: it is
    // read only when the keys leave it to decide.
    const std::span<const std::byte> ref = page.ref(i);
    const int c = keys_.compare(s, page.key(i), ref, KeyMatch::Exact);
    // A nonzero result ends the comparison, and so does a search without a RowID; only equal keys
    // go on to be ordered by RowID.
    if (c != 0 || !s.rowId)
        return c;
    const std::optional<RowId> row = keys_.rowIdOfRef(ref);
    // Trees whose references are values yield no RowID, so equal keys stay equal.
    if (!row)
        return c;
    // Example: s.rowId 5 against an entry with RowID 9 gives -1, so the search sorts before that
    // entry.
    return *s.rowId < *row ? -1 : (*s.rowId > *row ? 1 : 0);
}

std::optional<std::pair<BTreePage, int>> BTreeContext::firstEntryUnder(std::int32_t pageNo) const
{
    BTreePage page = open(pageNo);
    // depth counts the nodes passed, so going beyond kMaxDepth means a cycle of child links. A
    // node with no entries has no child 0 to follow.
    for (int depth = 1; !page.isLeaf(); ++depth) {
        if (depth > KeyPath::kMaxDepth || page.entryCount() == 0)
            corrupt(page.pageNo(), 0);
        page = open(page.childPage(0));
    }
    // The leaf reached may be empty, so the walk moves right along next links until an entry
    // appears or the chain ends at -1.
    for (std::int64_t steps = 0; page.entryCount() == 0; ++steps) {
        if (page.nextPage() == -1)
            return std::nullopt;
        if (walkTooLong(steps))
            throw EngineError(errc::IndexCircularLinks, "Index integrity error. Circular links. PageNo=%d EntryNo=%d",
                              page.pageNo(), 0);
        page = open(page.nextPage());
    }
    return std::pair<BTreePage, int>{std::move(page), 0};
}

std::optional<std::vector<std::byte>> BTreeContext::smallestKey(std::int32_t pageNo) const
{
    const auto first = firstEntryUnder(pageNo);
    if (!first)
        return std::nullopt;
    const std::span<const std::byte> k = first->first.key(first->second);
    return std::vector<std::byte>(k.begin(), k.end());
}

int BTreeContext::compareFirstEntry(SearchKey& s, std::int32_t pageNo) const
{
    const auto first = firstEntryUnder(pageNo);
    // With an empty subtree, 1 says s is not below its start.
    return first ? compareEntry(s, first->first, first->second) : 1;
}

std::int32_t BTreeContext::firstLeaf() const
{
    BTreePage page = open(root_);
    for (int depth = 1; !page.isLeaf(); ++depth) {
        if (depth > KeyPath::kMaxDepth || page.entryCount() == 0)
            corrupt(page.pageNo(), 0);
        page = open(page.childPage(0));
    }
    return page.pageNo();
}

std::int32_t BTreeContext::lastLeaf() const
{
    BTreePage page = open(root_);
    for (int depth = 1; !page.isLeaf(); ++depth) {
        if (depth > KeyPath::kMaxDepth || page.entryCount() == 0)
            corrupt(page.pageNo(), page.entryCount() - 1);
        page = open(page.childPage(page.entryCount() - 1));
    }
    return page.pageNo();
}

bool BTreeContext::walkTooLong(std::int64_t steps) const
{
    // While walkLimit_ is 0, only a step count of 0 passes here; the first positive count asks for
    // the page count.
    if (steps <= walkLimit_)
        return false;
    if (walkLimit_ == 0)
        walkLimit_ = static_cast<std::int64_t>(store_.totalPageCount()) + 1;
    return steps > walkLimit_;
}

} // namespace engine
