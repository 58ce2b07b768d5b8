#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>

namespace engine {

class PageStore;

// What searches for room in a page index have learnt about its leaves: its first and last
// leaf (checked before use: still a leaf, still without a neighbour on that side), and for each leaf
// remembered, no entry listing a page up to `covered` has a value below `lowest`. A search for
// more room than that leaves can give then walks only the entries beyond `covered`: the pages
// added since, which the newest-first search looks at first anyway. Adds only make values
// grow, which keeps the bound true; a new entry up to `covered` lowers the bound to its value
// (it may land in any leaf; a split only moves entries into a new page); anything else that
// lowers values or frees pages must forget all. The owner forgets too whenever the pages may
// have changed behind the index: rollbacks, reloads, other sessions.
class PageIndexRoomMemo {
public:
    // This memo for the pages of `pages`' session: sessions see different pages, so what was
    // learnt for another session is forgotten first.
    PageIndexRoomMemo* of(const PageStore& pages)
    {
        if (&pages != pages_) {
            forget();
            pages_ = &pages;
        }
        return this;
    }

    struct Leaf {
        std::int32_t leafNo = -1;
        int lowest = 0;
        std::int32_t covered = std::numeric_limits<std::int32_t>::min();
    };

    // What is remembered for `leafNo`, if anything.
    std::optional<Leaf> find(std::int32_t leafNo) const
    {
        for (const Leaf& l : leaves_)
            if (l.leafNo == leafNo)
                return l;
        return std::nullopt;
    }

    // Remembers `leaf` (two leaves at most, taking turns).
    void remember(const Leaf& leaf)
    {
        for (Leaf& l : leaves_) {
            if (l.leafNo == leaf.leafNo) {
                l = leaf;
                return;
            }
        }
        leaves_[next_] = leaf;
        next_ ^= 1;
    }

    // An entry listing `pageNo` with `value` was added somewhere in the index.
    void entryAdded(std::int32_t pageNo, int value)
    {
        for (Leaf& l : leaves_)
            if (pageNo <= l.covered && value < l.lowest)
                l.lowest = value;
    }

    // The first or last leaf found before, if any.
    std::optional<std::int32_t> endLeaf(bool last) const
    {
        const std::int32_t n = ends_[last ? 1 : 0];
        return n >= 0 ? std::optional<std::int32_t>(n) : std::nullopt;
    }
    void rememberEndLeaf(bool last, std::int32_t leafNo) { ends_[last ? 1 : 0] = leafNo; }

    void forget()
    {
        leaves_ = {};
        ends_ = {-1, -1};
    }

private:
    std::array<Leaf, 2> leaves_{};   // a search walks the last leaf, then the first
    unsigned next_ = 0;
    const PageStore* pages_ = nullptr;   // whose pages the memo describes
    std::array<std::int32_t, 2> ends_{-1, -1};   // first leaf, last leaf
};

} // namespace engine
