#pragma once

#include <array>
#include <cstdint>

namespace engine {

// A position in a B+-tree: the route from the root (level 0) down to one entry of a leaf.
// Per level it keeps the page, the entry taken on that page and the page's entry count at
// the time, so that a position can be moved (Next/Prior), compared and turned into a fraction
// of the index (estimates) without reading the pages again. At most kMaxDepth levels.
class KeyPath {
public:
    static constexpr int kMaxDepth = 32;

    struct Level {
        std::int32_t pageNo = -1;
        int entry = 0;
        int entryCount = 0;
    };

    bool empty() const { return depth_ == 0; }
    int depth() const { return depth_; }
    void clear() { depth_ = 0; }

    // Adds a level below the deepest one. Throws "Index integrity error. PageNo=%d EntryNo=%d"
    // when the tree is deeper than kMaxDepth (only a corrupt tree is).
    void push(std::int32_t pageNo, int entry, int entryCount);
    void pop() { --depth_; }

    Level& operator[](int level) { return levels_[level]; }
    const Level& operator[](int level) const { return levels_[level]; }
    Level& leaf() { return levels_[depth_ - 1]; }
    const Level& leaf() const { return levels_[depth_ - 1]; }

    // Where the path lies in its tree, as a fraction in [0, 1): the sum over the levels of the
    // entry index times the entry counts of all deeper levels, over the product of all counts.
    double position() const;

    // Orders two paths of the same tree level by level by entry index: -1, 0, 1.
    // Throws "Invalid index key path" when their depths differ or they reach different pages
    // while still equal.
    static int compare(const KeyPath& a, const KeyPath& b);

private:
    std::array<Level, kMaxDepth> levels_{};
    int depth_ = 0;
};

} // namespace engine
