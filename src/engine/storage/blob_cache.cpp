#include "engine/storage/blob_cache.h"

namespace engine {

BlobCache::Handle BlobCache::add(std::unique_ptr<BlobCacheItem> item)
{
    // Handles wrap after 2^32 - 1 items; skip 0 and any still in use.
    while (next_ == kNone || items_.contains(next_))
        ++next_;
    const Handle h = next_++;
    items_.emplace(h, std::move(item));
    return h;
}

BlobCacheItem* BlobCache::find(Handle handle) const
{
    const auto it = items_.find(handle);
    return it == items_.end() ? nullptr : it->second.get();
}

void BlobCache::remove(Handle handle) { items_.erase(handle); }

} // namespace engine
