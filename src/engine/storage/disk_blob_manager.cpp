/*
 * Moves BLOB field values between a table's record buffers, a cache of loaded or edited values,
 * and the pages that store them. In a memory record, each BLOB field's slot holds a stored
 * BlobReference followed by a cache handle. Reads load the stored value into the cache when first
 * needed. Edits replace the cache item and mark it modified, and storeModified writes modified
 * items to the pages and drops them from the cache. The release, delete and drop methods empty the
 * cache and remove stored values, and close requires the cache to be empty.
 */
#include "engine/storage/disk_blob_manager.h"

#include "engine/core/byte_order.h"
#include "engine/core/engine_error.h"
#include "engine/storage/blob_storage.h"
#include "engine/storage/storage_error_codes.h"

namespace engine {

DiskBlobManager::DiskBlobManager(const FieldDefs& fields, const RecordLayout& layout,
                                 std::int32_t pageIndexRoot)
    : fields_(fields), layout_(layout), pageIndexRoot_(pageIndexRoot)
{
}

std::int32_t DiskBlobManager::createPageIndex(PageStore& pages)
{
    // room_ is forgotten before the root changes, as freeAll and dropAll also do before they empty
    // or drop the page index; BlobStorage later receives room_.of(pages).
    room_.forget();
    pageIndexRoot_ = BlobStorage::createPageIndex(pages);
    return pageIndexRoot_;
}

BlobReference DiskBlobManager::referenceOf(std::span<const std::byte> record, std::int32_t field) const
{
    return BlobReference::read(record.subspan(static_cast<std::size_t>(layout_.memoryOffset(field))));
}

void DiskBlobManager::setReference(std::span<std::byte> record, std::int32_t field,
                                   BlobReference ref) const
{
    ref.write(record.subspan(static_cast<std::size_t>(layout_.memoryOffset(field))));
}

BlobCache::Handle DiskBlobManager::handleOf(std::span<const std::byte> record, std::int32_t field) const
{
    // The handle sits right after the reference, at the field's memory offset plus
    // BlobReference::kSize, and is read little-endian.
    return readLe<BlobCache::Handle>(
        record, static_cast<std::size_t>(layout_.memoryOffset(field)) + BlobReference::kSize);
}

void DiskBlobManager::setHandle(std::span<std::byte> record, std::int32_t field,
                                BlobCache::Handle h) const
{
    writeLe<BlobCache::Handle>(
        record, static_cast<std::size_t>(layout_.memoryOffset(field)) + BlobReference::kSize, h);
}

bool DiskBlobManager::hasBlobFields() const
{
    for (std::int32_t i = 0; i < layout_.fieldCount(); ++i)
        if (layout_.isBlobField(i))
            return true;
    return false;
}

void DiskBlobManager::loadIntoCache(PageStore& pages, std::span<std::byte> record, std::int32_t field)
{
    // A field that already has a cached item is not reread, so a modified value is never replaced
    // by the stored one.
    if (cache_.find(handleOf(record, field)))
        return;
    const BlobReference ref = referenceOf(record, field);
    // With an invalid reference no item is added, so readValue then finds none and throws for a
    // non-NULL field.
    if (!ref.isValid())
        return;
    auto item = std::make_unique<BlobCacheItem>();
    item->value = BlobStorage(pages, pageIndexRoot_).read(ref);
    setHandle(record, field, cache_.add(std::move(item)));
}

const BlobCacheItem* DiskBlobManager::readValue(PageStore& pages, std::span<std::byte> record,
                                                std::int32_t field)
{
    // A NULL field yields nullptr without touching the cache.
    if (RecordLayout::isNull(record, field))
        return nullptr;
    loadIntoCache(pages, record, field);
    const BlobCacheItem* item = cache_.find(handleOf(record, field));
    if (!item)
        throw EngineError(errc::BlobReadFailed, "Cannot read BLOB field value");
    return item;
}

std::unique_ptr<BlobFieldStream> DiskBlobManager::openStream(PageStore& pages,
                                                             std::span<std::byte> record,
                                                             std::int32_t field)
{
    const BlobCacheItem* item = readValue(pages, record, field);
    const FieldDef& def = fields_[static_cast<std::size_t>(field)];
    try {
        // A NULL field opens a stream over an empty value. If building the stream throws, the
        // field's cache item is force-released so it does not stay behind, even when it was
        // modified.
        return std::make_unique<BlobFieldStream>(def, item ? item->value : StoredBlob{});
    } catch (...) {
        release(record, field, true);
        throw;
    }
}

void DiskBlobManager::setValue(std::span<std::byte> record, std::int32_t field,
                               BlobFieldStream& stream)
{
    // A stream that was never written leaves the field and its cache item as they were.
    if (stream.written())
        setValue(record, field, stream.stored());
}

void DiskBlobManager::setValue(std::span<std::byte> record, std::int32_t field, StoredBlob value)
{
    // The old item is force-released, so any unsaved edit is discarded. The new value is cached as
    // modified, and an empty value sets the field NULL.
    release(record, field, true);
    const bool empty = value.size == 0;
    auto item = std::make_unique<BlobCacheItem>();
    item->value = std::move(value);
    item->modified = true;
    setHandle(record, field, cache_.add(std::move(item)));
    RecordLayout::setNull(record, field, empty);
}

void DiskBlobManager::release(std::span<std::byte> record, std::int32_t field, bool force)
{
    const BlobCache::Handle h = handleOf(record, field);
    const BlobCacheItem* item = cache_.find(h);
    // Without force, a modified item is kept so its edit can still be stored. In every other case
    // the item is removed and the handle reset to kNone.
    if (item && item->modified && !force)
        return;
    cache_.remove(h);
    setHandle(record, field, BlobCache::kNone);
}

void DiskBlobManager::releaseRecord(std::span<std::byte> record, bool force)
{
    for (std::int32_t i = 0; i < layout_.fieldCount(); ++i)
        if (layout_.isBlobField(i))
            release(record, i, force);
}

void DiskBlobManager::storeModified(PageStore& pages, std::span<std::byte> record)
{
    for (std::int32_t i = 0; i < layout_.fieldCount(); ++i) {
        if (!layout_.isBlobField(i))
            continue;
        const BlobCache::Handle h = handleOf(record, i);
        const BlobCacheItem* item = cache_.find(h);
        if (!item || !item->modified)
            continue;
        BlobStorage storage(pages, pageIndexRoot_, room_.of(pages));
        BlobReference ref = referenceOf(record, i);
        // The old stored value is removed first and the reference that remove returns is kept.
        // Only a non-empty value is then written and gets a new reference.
        if (ref.isValid())
            ref = storage.remove(ref);
        if (item->value.size > 0)
            ref = storage.write(item->value);
        setReference(record, i, ref);
        // Once written, the item leaves the cache and the field's handle is reset.
        cache_.remove(h);
        setHandle(record, i, BlobCache::kNone);
    }
}

void DiskBlobManager::deleteValues(PageStore& pages, std::span<std::byte> record)
{
    for (std::int32_t i = 0; i < layout_.fieldCount(); ++i) {
        if (!layout_.isBlobField(i) || RecordLayout::isNull(record, i))
            continue;
        const BlobReference ref = referenceOf(record, i);
        if (!ref.isValid())
            continue;
        // Clearing modified keeps storeModified from writing a cached copy of the deleted value
        // back to the pages.
        setReference(record, i, BlobStorage(pages, pageIndexRoot_, room_.of(pages)).remove(ref));
        if (BlobCacheItem* item = cache_.find(handleOf(record, i)))
            item->modified = false;
    }
}

void DiskBlobManager::deleteAllValues(PageStore& pages, DiskRecordManager& records)
{
    std::vector<std::byte> record(static_cast<std::size_t>(layout_.memoryRecordSize()));
    // The scan starts before the first record and steps with Next until no record is found,
    // removing each record's stored values.
    NavigationRequest q{.mode = NavigationRequest::Mode::Next, .record = record, .bof = true};
    while (records.get(pages, q) == NavigationRequest::Result::Found)
        deleteValues(pages, record);
}

void DiskBlobManager::freeAll(PageStore& pages, DiskRecordManager& records)
{
    // A table without BLOB fields has nothing to delete, and its page index is left alone.
    if (!hasBlobFields())
        return;
    deleteAllValues(pages, records);
    room_.forget();
    BTreePageIndex(pages, pageIndexRoot_, PageFullness::blobPages(pages.pageDataSize())).empty();
}

void DiskBlobManager::dropAll(PageStore& pages, DiskRecordManager& records)
{
    if (!hasBlobFields())
        return;
    deleteAllValues(pages, records);
    room_.forget();
    BTreePageIndex(pages, pageIndexRoot_, PageFullness::blobPages(pages.pageDataSize())).drop();
    // The root is reset to -1 once the index is dropped; createPageIndex sets a new one.
    pageIndexRoot_ = -1;
}

void DiskBlobManager::close() const
{
    // Closing with any cached item left throws, so every record's items must be released or stored
    // first.
    if (!cache_.empty())
        throw EngineError(errc::BlobCacheNotReleased, "Blob cache not released");
}

} // namespace engine
