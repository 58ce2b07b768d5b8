#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/storage/blob_item_header.h"

namespace engine {

// View of the data area of a small-BLOB page (page type 11): BlobCount (uint16) at offset 0,
// then the items packed without gaps from offset 2, each a BlobItemHeader followed by its
// StoredSize bytes. The view owns nothing: the caller holds the page and marks it dirty.
class SmallBlobPage {
public:
    static constexpr std::uint16_t kPageType = 11;
    static constexpr std::int32_t kItemsOffset = 2;
    // Page data an item occupies besides its stored bytes: its header.
    static constexpr std::int32_t kItemOverhead = static_cast<std::int32_t>(BlobItemHeader::kSize);

    struct Item {
        std::int32_t offset;   // of the item header, in the page data
        BlobItemHeader header;
        std::int64_t length() const { return header.storedSize + kItemOverhead; }
    };

    explicit SmallBlobPage(std::span<std::byte> data);

    std::uint16_t blobCount() const;

    // The items in page order. Throws EngineError(BlobReadFailed, "Cannot read BLOB field
    // value") when the count or an item's size runs past the page.
    std::vector<Item> items() const;
    // The offset where the items end (2 on an empty page). Throws as items().
    std::int32_t endOffset() const;
    // The item with BlobID `id`, if any. Throws as items() for the items up to it (all of
    // them when there is none).
    std::optional<Item> find(std::int16_t id) const;
    std::span<const std::byte> storedBytes(const Item& item) const;

    // The id for a new item: BlobCount, raised by 1 while an item has it (after −2 comes 0).
    // Throws EngineError(InvalidBlobId, "Invalid blob field ID") when that yields −1.
    std::int16_t nextFreeId() const;

    // Writes `header` and `stored` after the last item and counts the item. The caller has
    // checked that it fits.
    void append(const BlobItemHeader& header, std::span<const std::byte> stored);
    // Removes `item`, moving the following items down so that they stay packed.
    void remove(const Item& item);

private:
    // Calls `visit` with each item in page order, checking each as items() does, until `visit`
    // returns false.
    template <class Visit>
    void forEachItem(Visit visit) const;

    std::span<std::byte> data_;
};

} // namespace engine
