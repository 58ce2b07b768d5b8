#pragma once

#include <cstdint>
#include <optional>

#include "engine/storage/btree.h"
#include "engine/storage/page_index_room_memo.h"
#include "engine/storage/page_key_ref.h"

namespace engine {

// When a page listed in a page index has room, as the index's owner counts it.
struct PageFullness {
    int roomBelow = 0;   // a page can take `need` more while value + need stays below this
    int mostValue = 0;   // the largest value a page may reach

    // True when a page whose value is `value` can take `need` more (FindWithSpace).
    bool hasRoom(int value, int need) const { return value + need < roomBelow; }
    // True when `value` is an acceptable value after an Add (a page may become exactly full).
    bool fits(int value) const { return value > 0 && value <= mostValue; }

    // Record page index: the value counts records; room while value < recordsPerPage.
    static PageFullness recordPages(int recordsPerPage);
    // BLOB page index: the value counts bytes used; room while value + need < pageDataSize - 2.
    static PageFullness blobPages(int pageDataSize);
};

// A map from page numbers to 16-bit values in a B+-tree of index pages, kept for a table's
// record pages (records on the page) and BLOB pages (bytes used). A page with value 0 has no
// entry. The root page number belongs to the owner, which stores it; it never changes while
// the index exists. All operations work through the session's PageStore.
class BTreePageIndex {
public:
    // `memo`, when given, keeps what searches for room learn beyond this object's life; its
    // owner keeps it true (see PageIndexRoomMemo).
    BTreePageIndex(PageStore& store, std::int32_t rootPageNo, PageFullness fullness,
                   PageIndexRoomMemo* memo = nullptr);

    std::int32_t root() const { return tree_.root(); }

    // Allocates an empty root leaf and returns its page number.
    std::int32_t createRoot() { return tree_.createRoot(); }
    // Frees every page including the root (root() is -1 afterwards).
    void drop()
    {
        forgetRoom();
        tree_.drop();
    }
    // Frees every page but the root, which becomes an empty leaf.
    void empty()
    {
        forgetRoom();
        tree_.empty();
    }

    // Adds `delta` (> 0) to the value of `pageNo`, inserting (pageNo, delta) when the page has
    // no entry. Throws "Cannot add data item to page. Page is full" when the new value does not
    // fit, and "Index error: invalid params" for delta <= 0.
    void add(std::int32_t pageNo, int delta);
    // Subtracts `delta` from the value of `pageNo`; a result of 0 removes the entry.
    // Throws "Invalid page number" when the page has no entry and "Index error: page is empty"
    // when the value is 0 or smaller than delta.
    void subtract(std::int32_t pageNo, int delta);
    // Sets the value of `pageNo` (0 removes the entry). Throws "Invalid page number" when the
    // page has no entry and "Index error: invalid params" for a value outside 0..65535.
    void set(std::int32_t pageNo, int value);

    // A page whose value has room for `need`: the last leaf is searched from its last entry
    // backwards, then the first leaf from its first entry forwards; nullopt when neither holds
    // one. Pages in between are not looked at, so the cost does not grow with the index.
    // The place found is remembered for an add to that page as the next call on this object,
    // which then needs no search.
    std::optional<std::int32_t> findWithSpace(int need);

    std::optional<KeyPath> first() { return tree_.first(); }
    std::optional<KeyPath> last() { return tree_.last(); }
    std::optional<KeyPath> find(std::int32_t pageNo);
    bool next(KeyPath& path) { return tree_.next(path); }
    bool prior(KeyPath& path) { return tree_.prior(path); }
    // Page number and value of the entry at `path`. Throw "Index error: invalid position".
    std::int32_t key(const KeyPath& path);
    std::uint16_t value(const KeyPath& path);

    // The integrity check (see BTreeVerifier).
    void verify();

    const BTree& tree() const { return tree_; }

private:
    // Where findWithSpace found room: entry `entry` of `leaf` lists page `pageNo`. The leaf
    // stays held, for the add that normally follows.
    struct Room {
        BTreePage leaf;
        int entry = 0;
        std::int32_t pageNo = -1;
    };

    std::optional<std::int32_t> roomIn(BTreePage leaf, int need, bool backwards);
    // The first or last leaf, opened: the one the memo remembers while it still is, else found
    // afresh.
    BTreePage endLeaf(bool last);
    void writeValue(const KeyPath& path, int value);
    // Adds to the entry of the last room found when it lists `pageNo`; false when it does not.
    bool addAtLastRoom(std::int32_t pageNo, int delta);
    // Before a change that may lower values or free pages.
    void forgetRoom()
    {
        lastRoom_.reset();
        if (memo_)
            memo_->forget();
    }

    PageKeyRef keys_;
    PageFullness fullness_;
    BTree tree_;
    std::optional<Room> lastRoom_;   // valid until the next call that is not an add to it
    PageIndexRoomMemo* memo_;
};

} // namespace engine
