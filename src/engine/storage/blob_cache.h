#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/storage/stored_blob.h"

namespace engine {

// A BLOB value that a cursor is reading or editing, in its stored form and held in memory;
// modified while it differs from what the record's reference points at.
struct BlobCacheItem {
    StoredBlob value;
    bool modified = false;
};

// The BLOB values of one table that its cursors hold, found by the 4-byte handle that a record
// buffer keeps after a BLOB field's reference. Handles are never 0 (0 means "none"), and a
// handle counts only while its item is in the cache.
class BlobCache {
public:
    using Handle = std::uint32_t;
    static constexpr Handle kNone = 0;

    // Takes `item` into the cache. Returns its new handle.
    Handle add(std::unique_ptr<BlobCacheItem> item);
    // The item of `handle`, or null when the handle is kNone or not in the cache.
    BlobCacheItem* find(Handle handle) const;
    // Frees the item of `handle`; an unknown handle is ignored.
    void remove(Handle handle);

    bool empty() const { return items_.empty(); }
    std::size_t size() const { return items_.size(); }

private:
    std::map<Handle, std::unique_ptr<BlobCacheItem>> items_;
    Handle next_ = 1;
};

} // namespace engine
