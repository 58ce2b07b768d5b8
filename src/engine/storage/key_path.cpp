/*
 * Maintains a B+-tree route in a fixed array of levels and derives an ordering and a fractional
 * position from it.
 */
#include "engine/storage/key_path.h"

#include "engine/core/engine_error.h"
#include "engine/storage/storage_error_codes.h"

namespace engine {

void KeyPath::push(std::int32_t pageNo, int entry, int entryCount)
{
    // The array is full, so the tree is deeper than any sound tree. The error names the page and
    // entry that would have gone below.
    if (depth_ == kMaxDepth)
        throw EngineError(errc::IndexIntegrity, "Index integrity error. PageNo=%d EntryNo=%d", pageNo, entry);
    levels_[depth_++] = {pageNo, entry, entryCount};
}

double KeyPath::position() const
{
    double pos = 0;
    // The fraction is built from the leaf up. For root entry 1 of 4 and leaf entry 2 of 10, the
    // leaf gives 2/10 = 0.2 and the root gives (1 + 0.2)/4 = 0.3.
    for (int l = depth_ - 1; l >= 0; --l) {
        // A zero count is taken as 1 to avoid dividing by zero.
        const int count = levels_[l].entryCount > 0 ? levels_[l].entryCount : 1;
        pos = (levels_[l].entry + pos) / count;
    }
    return pos;
}

int KeyPath::compare(const KeyPath& a, const KeyPath& b)
{
    if (a.depth_ != b.depth_)
        throw EngineError(errc::InvalidKeyPath, "Invalid index key path");
    for (int l = 0; l < a.depth_; ++l) {
        // Paths that are equal so far must have passed through the same pages. Otherwise they come
        // from different trees or stale routes.
        if (a.levels_[l].pageNo != b.levels_[l].pageNo)
            throw EngineError(errc::InvalidKeyPath, "Invalid index key path");
        if (a.levels_[l].entry != b.levels_[l].entry)
            return a.levels_[l].entry < b.levels_[l].entry ? -1 : 1;
    }
    return 0;
}

} // namespace engine
