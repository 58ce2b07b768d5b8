/*
 * Implements the structural side of the tree: choosing a child on the way down, choosing child
 * ranges for seeks, inserting with splits, and rebalancing after removals. Every change follows a
 * KeyPath, whose entry at each level is the index taken in that level's page. insertAt climbs the
 * path through splitPage until a page has room, or splitRoot adds a level. rebalance climbs
 * through mergeLeft or mergeRight and removeChild until a page is full enough, or collapseRoot
 * removes a level. Page handles are released before each recursive call that may open the same
 * pages again.
 */
#include "engine/storage/btree_node_controller.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/byte_order.h"
#include "engine/core/engine_error.h"
#include "engine/storage/storage_error_codes.h"

namespace engine {

namespace {

[[noreturn]] void corrupt(std::int32_t pageNo, int entry)
{
    throw EngineError(errc::IndexIntegrity, "Index integrity error. PageNo=%d EntryNo=%d", pageNo, entry);
}

// A node entry's reference is its child's page number, written as 4 little-endian bytes.
std::array<std::byte, 4> childRef(std::int32_t pageNo)
{
    std::array<std::byte, 4> r{};
    writeLe<std::int32_t>(r, 0, pageNo);
    return r;
}

// Copies `count` entries of `from` (starting at `first`) over the entries of `to`.
void copyEntries(std::span<const std::byte> all, std::size_t entrySize, int first, int count, BTreePage& to)
{
    to.setEntryCount(count);
    const std::span<std::byte> dst = to.entries(0, count);
    // Copies count*entrySize bytes, starting at entry `first` of the laid-out array. Example:
    // first 3 with 20-byte entries starts at byte 60.
    std::memcpy(dst.data(), all.data() + static_cast<std::size_t>(first) * entrySize, dst.size());
}

} // namespace

int BTreeNodeController::compareSeparator(SearchKey& s, const BTreePage& node, int i) const
{
    // Separators compare prefix-wise. On a tie with a search that carries a RowID, the child's
    // first entry is compared exactly, and s counts as below the separator only when it is below
    // that entry.
    const int c = ctx_.compareEntry(s, node, i);
    if (c != 0 || !s.rowId)
        return c;
    return ctx_.compareFirstEntry(s, node.childPage(i)) < 0 ? -1 : 0;
}

int BTreeNodeController::childFor(const BTreePage& node, SearchKey& s) const
{
    if (node.isLeaf())
        throw EngineError(errc::IndexIntegrity, "Internal index error");
    if (node.entryCount() == 0)
        corrupt(node.pageNo(), 0);
    // Entry 0 covers everything below entry 1, so the search runs over entries 1..count and
    // returns one before the first separator above s. Example: separators _,10,20,30 with s=25
    // give lo=3, child 2; s=5 gives lo=1, child 0.
    int lo = 1;
    int hi = node.entryCount();   // first separator above s lies in [lo, hi]
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (compareSeparator(s, node, mid) < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo - 1;
}

BTreeNodeController::Range BTreeNodeController::candidates(const BTreePage& node, SearchKey* s,
                                                           SeekCondition condition) const
{
    const int n = node.entryCount();
    if (!s || condition == SeekCondition::None)
        return {0, n - 1};
    // first: the first separator at or above s; ins: the first separator above s. Equal
    // separators are few, so ins is found by walking on from first.
    int lo = 1;
    int hi = n;
    // Like childFor, the search starts at entry 1; lo ends at n when no separator is at or above
    // s.
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (ctx_.compareEntry(*s, node, mid) <= 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    const int first = lo;
    int ins = first;
    while (ins < n && ctx_.compareEntry(*s, node, ins) == 0)
        ++ins;
    // Example: separators _,10,20,20,30 with s=20 give first 2, ins 4, equal true and last 3.
    const bool equal = first < ins;
    const int last = ins - 1;
    // With truncated keys, entries whose stored keys equal the separators may lie on either
    // side of the search key, so the ranges of < and > take in every child with equal keys.
    const bool wide = equal && ctx_.keys().truncatesKeys();
    switch (condition) {
    case SeekCondition::Equal:
        // When separators equal s, the child before first may also hold equal entries, so the
        // range runs from there to last. Otherwise only the child covering s, ins-1, is taken.
        // Example: s=20 gives 1..3, and s=25 gives 3..3.
        return equal ? Range{std::max(first - 1, 0), last} : Range{ins - 1, ins - 1};
    case SeekCondition::Less:
        // Less ends at the child before the first equal separator, or before ins when none is
        // equal; when wide it reaches last. Example: s=20 gives to=1, or 3 when wide.
        return {0, wide ? last : (equal ? first : ins) - 1};
    case SeekCondition::Greater:
        // Greater starts at last, or at ins-1 when no separator is equal; when wide it starts one
        // child before first. Example: s=20 gives from=3, or 1 when wide.
        return {wide ? std::max(first - 1, 0) : (equal ? last : ins - 1), n - 1};
    case SeekCondition::LessOrEqual:
        // Example: s=20 gives the range 0..3.
        return {0, equal ? last : ins - 1};
    case SeekCondition::GreaterOrEqual:
        // Example: s=20 gives the range 1..4.
        return {std::max((equal ? first : ins) - 1, 0), n - 1};
    case SeekCondition::None:
        break;
    }
    return {0, n - 1};
}

void BTreeNodeController::insertAt(const KeyPath& path, int level, int pos, std::span<const std::byte> key,
                                   std::span<const std::byte> ref) const
{
    BTreePage page = ctx_.open(path[level].pageNo);
    const int count = page.entryCount();
    // pos may equal count, which appends at the end.
    if (pos < 0 || pos > count)
        corrupt(page.pageNo(), pos);
    // When one more entry fits, it is shifted in place and the structure does not change.
    if (page.fits(count + 1)) {
        page.insertEntry(pos, key, ref);
        page.markDirty();
        return;
    }
    // The page overflows: lay out all n entries in order, then share them out.
    const int n = count + 1;
    const std::size_t es = page.entrySize();
    const std::size_t keySize = page.keySize();
    // all holds the n entries in their final order: those before pos, then the new one, then those
    // after.
    std::vector<std::byte> all(static_cast<std::size_t>(n) * es);
    const std::span<const std::byte> before = page.entries(0, pos);
    const std::span<const std::byte> after = page.entries(pos, count - pos);
    std::byte* e = all.data() + static_cast<std::size_t>(pos) * es;
    std::memcpy(all.data(), before.data(), before.size());
    // The vector starts zeroed, so a key shorter than keySize leaves zero bytes and a longer one
    // is cut. The reference fills the rest of the entry the same way.
    std::memcpy(e, key.data(), std::min(key.size(), keySize));
    std::memcpy(e + keySize, ref.data(), std::min(ref.size(), es - keySize));
    std::memcpy(e + es, after.data(), after.size());
    // The root keeps its page number, so at level 0 it splits into two new pages instead.
    if (level == 0)
        splitRoot(std::move(page), all, n);
    else
        splitPage(path, level, std::move(page), all, n);
}

void BTreeNodeController::splitPage(const KeyPath& path, int level, BTreePage page, std::span<const std::byte> all,
                                    int n) const
{
    const std::size_t es = page.entrySize();
    // The left half keeps n/2 entries and the right half takes the rest. Example: n=9 gives 4 and
    // 5.
    const int keep = n / 2;
    BTreePage right = ctx_.add(page.isLeaf());
    // The new page takes the whole header, including the leaf flag and links. The setters that
    // follow fix the root flag, the links and, through copyEntries, the count.
    right.copyHeaderFrom(page);
    right.setRoot(false);
    copyEntries(all, es, 0, keep, page);
    copyEntries(all, es, keep, n - keep, right);
    const std::int32_t next = page.nextPage();
    right.setNextPage(next);
    right.setPrevPage(page.pageNo());
    page.setNextPage(right.pageNo());
    page.markDirty();
    right.markDirty();
    // The old right neighbour now has the new page before it, which keeps the chain linked both
    // ways.
    if (next != -1) {
        BTreePage after = ctx_.open(next);
        after.setPrevPage(right.pageNo());
        after.markDirty();
    }
    const std::span<const std::byte> k = right.key(0);
    // The separator and the reference are copied out, so the insert into the parent needs neither
    // handle.
    const std::vector<std::byte> separator(k.begin(), k.end());
    const auto ref = childRef(right.pageNo());
    // Both handles are released before the parent insert, which may split again and open these
    // pages.
    page.release();
    right.release();
    // The new child goes right after the entry that led to this page.
    insertAt(path, level - 1, path[level - 1].entry + 1, separator, ref);
}

void BTreeNodeController::splitRoot(BTreePage root, std::span<const std::byte> all, int n) const
{
    const std::size_t es = root.entrySize();
    const int keep = n / 2;
    // Both halves go to new pages, so the root's page number stays the tree's root.
    BTreePage left = ctx_.add(root.isLeaf());
    BTreePage right = ctx_.add(root.isLeaf());
    for (BTreePage* half : {&left, &right}) {
        half->copyHeaderFrom(root);
        half->setRoot(false);
        half->markDirty();
    }
    copyEntries(all, es, 0, keep, left);
    copyEntries(all, es, keep, n - keep, right);
    // The halves form a chain of two pages with no outer neighbours.
    left.setPrevPage(-1);
    left.setNextPage(right.pageNo());
    right.setPrevPage(left.pageNo());
    right.setNextPage(-1);

    // The root becomes a node with exactly two entries.
    root.setLeaf(false);
    root.setEntryCount(0);
    const std::vector<std::byte> zeroKey(root.keySize());
    // Entry 0 points at the left half; childFor never compares its key.
    root.insertEntry(0, zeroKey, childRef(left.pageNo()));
    // Entry 1's separator is the right half's first key.
    root.insertEntry(1, right.key(0), childRef(right.pageNo()));
    root.markDirty();
}

void BTreeNodeController::rebalance(const KeyPath& path, int level) const
{
    BTreePage page = ctx_.open(path[level].pageNo);
    if (level == 0) {
        // A root node with a single child takes over that child's content. A root is never merged,
        // and an underfull root leaf stays as it is.
        if (!page.isLeaf() && page.entryCount() == 1)
            collapseRoot(std::move(page));
        return;
    }
    if (!page.underflows())
        return;
    // The left neighbour is tried first, then the right one. If neither can take the entries, the
    // page stays underfull.
    if (!mergeLeft(path, level, page))
        mergeRight(path, level, page);
}

bool BTreeNodeController::mergeLeft(const KeyPath& path, int level, BTreePage& page) const
{
    const std::int32_t prev = page.prevPage();
    if (prev == -1)
        return false;
    const int count = page.entryCount();
    BTreePage left = ctx_.open(prev);
    // Neighbours on one chain are at the same level, so a differing leaf flag means broken links.
    if (left.isLeaf() != page.isLeaf())
        corrupt(page.pageNo(), 0);
    const int leftCount = left.entryCount();
    // The merge goes ahead only when the bytes the merged page needs stay below dataSize. An empty
    // page always merges, because nothing moves.
    if (count > 0 && left.bytesFor(leftCount + count) >= left.dataSize())
        return false;
    // Entry 0 of a node becomes an inner entry of left, where its key will be compared, so it
    // first takes its subtree's smallest key.
    if (!page.isLeaf() && count > 0)
        makeProperSeparator(page);
    left.setEntryCount(leftCount + count);
    const std::span<const std::byte> moved = page.entries(0, count);
    std::memcpy(left.entries(leftCount, count).data(), moved.data(), moved.size());
    const std::int32_t next = page.nextPage();
    // Left takes over page's next link and the following page points back at left, which unlinks
    // page.
    left.setNextPage(next);
    left.markDirty();
    left.release();
    if (next != -1) {
        BTreePage after = ctx_.open(next);
        after.setPrevPage(prev);
        after.markDirty();
    }
    const std::int32_t gone = page.pageNo();
    page.release();
    // The parent's entry for page is removed before the page is freed.
    removeChild(path, level - 1, MergeSide::Left);
    ctx_.free(gone);
    return true;
}

bool BTreeNodeController::mergeRight(const KeyPath& path, int level, BTreePage& page) const
{
    const std::int32_t next = page.nextPage();
    if (next == -1)
        return false;
    const int count = page.entryCount();
    BTreePage right = ctx_.open(next);
    if (right.isLeaf() != page.isLeaf())
        corrupt(page.pageNo(), 0);
    const int rightCount = right.entryCount();
    if (count > 0 && right.bytesFor(rightCount + count) >= right.dataSize())
        return false;
    // Right's entry 0 moves behind page's entries, so it first gets a real key.
    if (!right.isLeaf() && rightCount > 0)
        makeProperSeparator(right);
    right.setEntryCount(rightCount + count);
    const std::span<std::byte> all = right.entries(0, rightCount + count);
    const std::size_t movedSize = static_cast<std::size_t>(count) * right.entrySize();
    // Right's entries move up by count slots, and page's entries are copied to the front. Example:
    // 3 existing entries and 2 moved ones shift 3 entries by 2.
    std::memmove(all.data() + movedSize, all.data(), all.size() - movedSize);
    std::memcpy(all.data(), page.entries(0, count).data(), movedSize);
    const std::int32_t prev = page.prevPage();
    right.setPrevPage(prev);
    right.markDirty();
    right.release();
    if (prev != -1) {
        BTreePage before = ctx_.open(prev);
        before.setNextPage(next);
        before.markDirty();
    }
    const std::int32_t gone = page.pageNo();
    page.release();
    removeChild(path, level - 1, MergeSide::Right);
    ctx_.free(gone);
    return true;
}

void BTreeNodeController::removeChild(const KeyPath& path, int level, MergeSide side) const
{
    BTreePage node = ctx_.open(path[level].pageNo);
    const int i = path[level].entry;
    if (node.isLeaf())
        throw EngineError(errc::IndexIntegrity, "Internal index error");
    if (i < 0 || i >= node.entryCount())
        corrupt(node.pageNo(), i);
    if (side == MergeSide::Left && i == 0 && node.entryCount() > 1) {
        // The node's smallest separator changes: the nearest ancestor entry that bounds this
        // subtree from the left takes entry 1's key.
        const std::span<const std::byte> k = node.key(1);
        const std::vector<std::byte> key(k.begin(), k.end());
        for (int l = level - 1; l >= 0; --l) {
            // Only an entry above 0 holds a separator that bounds this subtree; at entry 0 the
            // bound lies further up.
            if (path[l].entry > 0) {
                BTreePage ancestor = ctx_.open(path[l].pageNo);
                ancestor.setKey(path[l].entry, key);
                ancestor.markDirty();
                break;
            }
        }
    }
    if (side == MergeSide::Right) {
        // The subtree that received the entries starts lower now: its separator (the entry after
        // ours, on the first level up where ours is not the last) takes its new smallest key.
        for (int l = level; l >= 0; --l) {
            // At the node's own level the open handle is reused; levels higher up are opened.
            BTreePage owner = l == level ? BTreePage() : ctx_.open(path[l].pageNo);
            BTreePage& at = l == level ? node : owner;
            const int e = path[l].entry;
            if (e < at.entryCount() - 1) {
                // The new smallest key is read from the receiving subtree; when that subtree is
                // empty, the separator stays.
                if (const auto smallest = ctx_.smallestKey(at.childPage(e + 1))) {
                    at.setKey(e + 1, *smallest);
                    at.markDirty();
                }
                break;
            }
        }
    }
    node.removeEntry(i);
    node.markDirty();
    node.release();
    // This node may now underflow in turn, so merges can climb the path.
    rebalance(path, level);
}

void BTreeNodeController::collapseRoot(BTreePage root) const
{
    // The loop repeats because the child may itself be a node with one entry; each pass pulls up
    // one level.
    for (int depth = 1; !root.isLeaf() && root.entryCount() == 1; ++depth) {
        if (depth > KeyPath::kMaxDepth || root.childPage(0) == root.pageNo())
            corrupt(root.pageNo(), 0);
        BTreePage child = ctx_.open(root.childPage(0));
        const std::int32_t gone = child.pageNo();
        // The root takes the child's whole page but keeps its own page number. Its root flag and
        // links are reset because a root has no neighbours.
        root.copyContentFrom(child);
        root.setRoot(true);
        root.setPrevPage(-1);
        root.setNextPage(-1);
        root.markDirty();
        child.release();
        ctx_.free(gone);
    }
}

void BTreeNodeController::makeProperSeparator(BTreePage& node) const
{
    // When the subtree is empty, entry 0 keeps its key.
    if (const auto smallest = ctx_.smallestKey(node.childPage(0))) {
        node.setKey(0, *smallest);
        node.markDirty();
    }
}

} // namespace engine
