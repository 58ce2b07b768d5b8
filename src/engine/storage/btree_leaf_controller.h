#pragma once

#include <optional>
#include <span>

#include "engine/storage/btree_context.h"
#include "engine/storage/btree_node_controller.h"
#include "engine/storage/key_path.h"
#include "engine/storage/seek_condition.h"

namespace engine {

// Works on the leaves: binary search with exact comparisons, the per-leaf answer of a seek,
// and inserting and removing entries (the structural consequences go to the node controller).
class BTreeLeafController {
public:
    BTreeLeafController(const BTreeContext& ctx, const BTreeNodeController& nodes) : ctx_(ctx), nodes_(nodes) {}

    // The first entry of `leaf` at or above `s` / above `s` (EntryCount when none).
    int lowerBound(const BTreePage& leaf, SearchKey& s) const;
    int upperBound(const BTreePage& leaf, SearchKey& s) const;

    // The entry of `leaf` that a seek takes: the first match for a forward seek, the last for
    // a backward one; nullopt when the leaf holds none. `s` is null for SeekCondition::None.
    std::optional<int> seek(const BTreePage& leaf, SearchKey* s, SeekCondition condition,
                            SeekDirection direction) const;

    // Inserts (s.stored, ref) into the leaf at the end of `path`, after every entry that is
    // not above it.
    void insert(const KeyPath& path, SearchKey& s, std::span<const std::byte> ref) const;
    // Inserts (stored, ref) at the entry `path` ends at, which must be its place in order.
    void insertAtEntry(const KeyPath& path, std::span<const std::byte> stored, std::span<const std::byte> ref) const;
    // Removes the entry the end of `path` points at; underfull pages then merge.
    void remove(const KeyPath& path) const;

private:
    const BTreeContext& ctx_;
    const BTreeNodeController& nodes_;
};

} // namespace engine
