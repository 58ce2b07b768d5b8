/*
 * Keeps a 16-bit value per page number in a B+-tree whose leaf entries hold the page key followed
 * by a 2-byte little-endian value. add, subtract and set find the page's entry and check the new
 * value. They then rewrite the value in place, insert a new entry, or remove the entry when the
 * value reaches zero. findWithSpace looks only at the last and first leaves and stores the place
 * it finds in lastRoom_, so an add that follows straight after needs no search. It also tells the
 * optional memo which leading entries of a leaf were seen without room. subtract, set, drop and
 * empty clear both through forgetRoom before they change the tree.
 */
#include "engine/storage/btree_page_index.h"

#include <algorithm>
#include <array>
#include <utility>

#include "engine/core/byte_order.h"
#include "engine/core/engine_error.h"
#include "engine/storage/btree_verifier.h"
#include "engine/storage/storage_error_codes.h"

namespace engine {

namespace {

[[noreturn]] void noSuchPage()
{
    throw EngineError(errc::IndexPageNotFound, "Invalid page number");
}

[[noreturn]] void invalidParams()
{
    throw EngineError(errc::IndexInvalidParams, "Index error: invalid params");
}

// Builds the 2-byte little-endian reference stored by a new entry; only the low 16 bits of `value`
// are kept.
std::array<std::byte, 2> valueRef(int value)
{
    std::array<std::byte, 2> r{};
    writeLe<std::uint16_t>(r, 0, static_cast<std::uint16_t>(value));
    return r;
}

} // namespace

// A record page has room while value + need < recordsPerPage + 1. With 10 records per page and
// need 1, a page holding 9 has room and one holding 10 does not, yet an add may bring a page to
// exactly 10.
PageFullness PageFullness::recordPages(int recordsPerPage)
{
    return {.roomBelow = recordsPerPage + 1, .mostValue = recordsPerPage};
}

// Both bounds are pageDataSize - 2, so a BLOB page has room only while value + need stays strictly
// below it, but an add may reach it exactly.
PageFullness PageFullness::blobPages(int pageDataSize)
{
    return {.roomBelow = pageDataSize - 2, .mostValue = pageDataSize - 2};
}

BTreePageIndex::BTreePageIndex(PageStore& store, std::int32_t rootPageNo, PageFullness fullness,
                               PageIndexRoomMemo* memo)
    : fullness_(std::move(fullness)), tree_(store, keys_, rootPageNo), memo_(memo)
{
}

std::optional<KeyPath> BTreePageIndex::find(std::int32_t pageNo)
{
    SearchKey s = PageKeyRef::searchKey(pageNo);
    return tree_.find(s);
}

std::int32_t BTreePageIndex::key(const KeyPath& path)
{
    const BTreePage leaf = tree_.leafAt(path);
    return PageKeyRef::pageOf(leaf.key(path.leaf().entry));
}

std::uint16_t BTreePageIndex::value(const KeyPath& path)
{
    const BTreePage leaf = tree_.leafAt(path);
    return readLe<std::uint16_t>(leaf.ref(path.leaf().entry), 0);
}

void BTreePageIndex::writeValue(const KeyPath& path, int value)
{
    BTreePage leaf = tree_.leafAt(path);
    // The value sits right after the key, at offset PageKeyRef::kKeySize within the entry.
    writeLe<std::uint16_t>(leaf.entry(path.leaf().entry), PageKeyRef::kKeySize, static_cast<std::uint16_t>(value));
    leaf.markDirty();
}

void BTreePageIndex::add(std::int32_t pageNo, int delta)
{
    // Checked before the shortcut, so a rejected delta leaves lastRoom_ in place.
    if (delta <= 0)
        invalidParams();
    // Tried first, and it empties lastRoom_ whether or not it applies, so a remembered place
    // serves at most one add.
    if (addAtLastRoom(pageNo, delta))
        return;
    // One descent serves both cases: the place found is the page's entry or where it goes.
    SearchKey s = PageKeyRef::searchKey(pageNo);
    const KeyPath path = tree_.insertionPath(s);
    const KeyPath::Level& at = path.leaf();
    // The place is the page's entry only when it lies inside the leaf and holds pageNo; otherwise
    // it is where the new entry goes.
    const bool listed = at.entry < at.entryCount && key(path) == pageNo;
    const int updated = (listed ? value(path) : 0) + delta;
    // An unacceptable value throws before anything is written, so a failed add leaves the index
    // unchanged.
    if (!fullness_.fits(updated))
        throw EngineError(errc::PageIndexFull, "Cannot add data item to page. Page is full");
    if (listed) {
        writeValue(path, updated);
    } else {
        // Only new entries are reported to the memo; a value rewritten in place is not.
        if (memo_)
            memo_->entryAdded(pageNo, updated);
        tree_.insertAt(path, s.stored, valueRef(updated));
    }
}

bool BTreePageIndex::addAtLastRoom(std::int32_t pageNo, int delta)
{
    // A different page number or no remembered place returns false, and add falls back to the full
    // search.
    std::optional<Room> room = std::exchange(lastRoom_, std::nullopt);
    if (!room || room->pageNo != pageNo)
        return false;
    BTreePage& leaf = room->leaf;
    // Checked again, so that a stale place can never take the change.
    if (!leaf.isLeaf() || room->entry >= leaf.entryCount() ||
        PageKeyRef::pageOf(leaf.key(room->entry)) != pageNo)
        return false;
    // The value is read from the leaf held in Room, so no descent is needed.
    const int updated = readLe<std::uint16_t>(leaf.ref(room->entry), 0) + delta;
    if (!fullness_.fits(updated))
        throw EngineError(errc::PageIndexFull, "Cannot add data item to page. Page is full");
    writeLe<std::uint16_t>(leaf.entry(room->entry), PageKeyRef::kKeySize, static_cast<std::uint16_t>(updated));
    leaf.markDirty();
    return true;
}

void BTreePageIndex::subtract(std::int32_t pageNo, int delta)
{
    // Forgotten first: a lower value or a removed entry can make the held place and the memo's
    // record of entries without room wrong.
    forgetRoom();
    if (delta <= 0)
        invalidParams();
    SearchKey s = PageKeyRef::searchKey(pageNo);
    const std::optional<KeyPath> path = tree_.find(s);
    if (!path)
        noSuchPage();
    const int current = value(*path);
    // For a value of 3, a delta of 5 throws, a delta of 3 removes the entry, and a delta of 1
    // writes 2.
    if (current == 0 || current < delta)
        throw EngineError(errc::IndexPageEmpty, "Index error: page is empty");
    if (current == delta)
        tree_.remove(s);
    else
        writeValue(*path, current - delta);
}

void BTreePageIndex::set(std::int32_t pageNo, int value)
{
    forgetRoom();
    // The bound is the range of the 2-byte stored value.
    if (value < 0 || value > 0xFFFF)
        invalidParams();
    SearchKey s = PageKeyRef::searchKey(pageNo);
    const std::optional<KeyPath> path = tree_.find(s);
    if (!path)
        noSuchPage();
    if (value == 0)
        tree_.remove(s);
    else
        writeValue(*path, value);
}

void BTreePageIndex::verify()
{
    BTreeVerifier verifier(tree_.context());
    verifier.verify();
}

// Finds an entry whose value is below roomBelow - need, which is hasRoom rewritten. For BLOB pages
// of 100 data bytes, roomBelow is 98, so a need of 10 accepts values up to 87.
std::optional<std::int32_t> BTreePageIndex::roomIn(BTreePage leaf, int need, bool backwards)
{
    const std::int32_t leafNo = leaf.pageNo();
    const int n = leaf.entryCount();
    // Walked on every BLOB write, often over a whole leaf of full pages: the entries are
    // viewed once, each value read in place and held against one bound.
    const std::span<const std::byte> entries = leaf.entries(0, n);
    const std::size_t stride = leaf.entrySize();
    const std::size_t keySize = leaf.keySize();
    const auto pageAt = [&](int i) {
        return PageKeyRef::pageOf(entries.subspan(static_cast<std::size_t>(i) * stride, keySize));
    };
    const int below = fullness_.roomBelow - need;   // hasRoom(value, need) <=> value < below

    // Entries [0, from) are known to hold no room for `need`.
    int from = 0;
    int lowest = 0x10000;
    const std::optional<PageIndexRoomMemo::Leaf> known = memo_ ? memo_->find(leafNo) : std::nullopt;
    // The memo is used only when its lowest value also leaves no room for this need. Entries whose
    // page number is at most `covered` are then skipped, and the binary search finds the first
    // entry past `covered`.
    if (known && known->lowest >= below) {
        int hi = n;
        while (from < hi) {
            const int mid = (from + hi) / 2;
            if (pageAt(mid) <= known->covered)
                from = mid + 1;
            else
                hi = mid;
        }
        lowest = known->lowest;
    }
    // Backwards runs from entry n - 1 down to `from`; forwards runs from `from` up. Either way,
    // exactly the n - from entries not known to lack room are visited.
    for (int k = 0; k < n - from; ++k) {
        const int i = backwards ? n - 1 - k : from + k;
        const int value = readLe<std::uint16_t>(entries, static_cast<std::size_t>(i) * stride + keySize);
        if (value < below) {
            const std::int32_t pageNo = pageAt(i);
            // The leaf moves into lastRoom_, so its page stays held for the add that follows.
            lastRoom_ = Room{std::move(leaf), i, pageNo};
            return pageNo;
        }
        lowest = std::min(lowest, value);
    }
    // Only a scan that found nothing is remembered, as the leaf's lowest value and its last page
    // number. A later call needing at least as much can then skip that far.
    if (memo_ && n > 0)
        memo_->remember({leafNo, lowest, pageAt(n - 1)});
    return std::nullopt;
}

BTreePage BTreePageIndex::endLeaf(bool last)
{
    if (memo_) {
        // Leaves are freed only by changes that make the memo forget, so the page is still one
        // of this tree's; a split or a grown root shows in its links or its kind.
        if (const std::optional<std::int32_t> known = memo_->endLeaf(last)) {
            BTreePage leaf = tree_.context().open(*known);
            if (leaf.isLeaf() && (last ? leaf.nextPage() : leaf.prevPage()) == -1)
                return leaf;
        }
    }
    const std::int32_t leafNo = last ? tree_.context().lastLeaf() : tree_.context().firstLeaf();
    if (memo_)
        memo_->rememberEndLeaf(last, leafNo);
    return tree_.context().open(leafNo);
}

std::optional<std::int32_t> BTreePageIndex::findWithSpace(int need)
{
    lastRoom_.reset();
    if (tree_.root() == -1)
        throw EngineError(errc::InvalidIndexRoot, "Invalid page number");
    BTreePage last = endLeaf(true);
    const std::int32_t lastLeaf = last.pageNo();
    if (const auto page = roomIn(std::move(last), need, true))
        return page;
    BTreePage first = endLeaf(false);
    // With a single leaf, the backward search has already covered it.
    if (first.pageNo() == lastLeaf)
        return std::nullopt;
    return roomIn(std::move(first), need, false);
}

} // namespace engine
