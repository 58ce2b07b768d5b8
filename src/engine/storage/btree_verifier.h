#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "engine/storage/btree_context.h"

namespace engine {

// The integrity check of one tree, from the root down. Every page is read once; a page met
// twice, a tree deeper than 32 levels, a child that is not a used page, or entries that do
// not fit their page end the check, so a corrupt tree is reported and never followed in a loop.
class BTreeVerifier {
public:
    explicit BTreeVerifier(const BTreeContext& ctx) : ctx_(ctx) {}

    // Checks the whole tree. Throws the first fault found, naming the page and entry:
    //   "Index integrity error. Circular links. PageNo=%d EntryNo=%d"  a page reached twice
    //   "Index integrity error. Invlaid leaf link. PageNo=%d EntryNo=%d"  PrevPage/NextPage of a
    //       page do not name its neighbours on its level
    //   "Index integrity error. PageNo=%d EntryNo=%d"  out of order: separators, children
    //       outside their separators, leaf entries (strictly ascending by key and RowID unless
    //       stored keys are truncated); or a page that does not fit the tree (EntryNo -1 for
    //       its header)
    void verify();

private:
    struct Bounds {
        std::vector<std::byte> first;
        std::vector<std::byte> last;
        bool any = false;
    };

    Bounds visit(std::int32_t pageNo, int depth, std::int32_t parentPage, int parentEntry);
    Bounds visitLeaf(const BTreePage& leaf);
    void checkSiblings(const BTreePage& page, int level, std::int32_t parentPage, int parentEntry);
    void checkChildNumber(std::int32_t child, std::int32_t pageNo, int entry);

    const BTreeContext& ctx_;
    std::set<std::int32_t> visited_;
    std::vector<std::int32_t> lastAtLevel_;
    std::vector<std::int32_t> nextOfLast_;
    int leafDepth_ = -1;
    std::vector<std::byte> prevKey_;
    std::vector<std::byte> prevRef_;
    bool havePrev_ = false;
};

} // namespace engine
