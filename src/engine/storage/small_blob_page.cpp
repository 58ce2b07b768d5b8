/*
 * Reads and edits the packed item list of a small-BLOB page in place. Every lookup goes through
 * forEachItem, which walks from offset 2 using each header's StoredSize. It throws as soon as a
 * header or its bytes would run past the page, so a damaged count or size becomes an error rather
 * than an out-of-range read. endOffset, find and nextFreeId are each built on such a walk. append
 * writes at endOffset and remove shifts the later items down, and both then rewrite the count at
 * offset 0.
 */
#include "engine/storage/small_blob_page.h"

#include <algorithm>

#include "engine/core/byte_order.h"
#include "engine/core/engine_error.h"
#include "engine/storage/storage_error_codes.h"

namespace engine {

SmallBlobPage::SmallBlobPage(std::span<std::byte> data) : data_(data) {}

std::uint16_t SmallBlobPage::blobCount() const { return readLe<std::uint16_t>(data_, 0); }

template <class Visit>
void SmallBlobPage::forEachItem(Visit visit) const
{
    // Bounds are kept in 64 bits so that a large StoredSize added to an offset cannot overflow the
    // tests below.
    const auto pageEnd = static_cast<std::int64_t>(data_.size());
    std::int64_t at = kItemsOffset;
    for (int i = 0, count = blobCount(); i < count; ++i) {
        if (at + kItemOverhead > pageEnd)
            throw EngineError(errc::BlobReadFailed, "Cannot read BLOB field value");
        const BlobItemHeader h = BlobItemHeader::read(data_.subspan(static_cast<std::size_t>(at)));
        // The size is compared against the room left after the header, so an item whose header
        // ends exactly at the page end passes only with StoredSize 0.
        if (h.storedSize < 0 || h.storedSize > pageEnd - at - kItemOverhead)
            throw EngineError(errc::BlobReadFailed, "Cannot read BLOB field value");
        const Item item{static_cast<std::int32_t>(at), h};
        if (!visit(item))
            return;
        at += item.length();
    }
}

std::vector<SmallBlobPage::Item> SmallBlobPage::items() const
{
    std::vector<Item> out;
    forEachItem([&](const Item& item) {
        out.push_back(item);
        return true;
    });
    return out;
}

std::int32_t SmallBlobPage::endOffset() const
{
    std::int64_t end = kItemsOffset;
    forEachItem([&](const Item& item) {
        end = item.offset + item.length();
        return true;
    });
    return static_cast<std::int32_t>(end);
}

std::optional<SmallBlobPage::Item> SmallBlobPage::find(std::int16_t id) const
{
    std::optional<Item> found;
    forEachItem([&](const Item& item) {
        if (item.header.blobId == id)
            found = item;
        // Returning false after a match stops the walk; if ids repeat, the first item in page
        // order wins.
        return !found;
    });
    return found;
}

std::span<const std::byte> SmallBlobPage::storedBytes(const Item& item) const
{
    return data_.subspan(static_cast<std::size_t>(item.offset + kItemOverhead),
                         static_cast<std::size_t>(item.header.storedSize));
}

std::int16_t SmallBlobPage::nextFreeId() const
{
    // The uint16 count is converted to int16, so a count of 65535 becomes −1 and throws, and
    // counts of 32768 and above start from a negative id.
    auto id = static_cast<std::int16_t>(blobCount());
    if (id == -1)
        throw EngineError(errc::InvalidBlobId, "Invalid blob field ID");
    const auto taken = [&](std::int16_t id) {
        bool found = false;
        forEachItem([&](const Item& item) {
            found = item.header.blobId == id;
            return !found;
        });
        return found;
    };
    while (taken(id))
        id = id == -2 ? std::int16_t{0} : static_cast<std::int16_t>(id + 1);
    return id;
}

void SmallBlobPage::append(const BlobItemHeader& header, std::span<const std::byte> stored)
{
    // endOffset walks and checks every item first, so a damaged page throws before anything is
    // written.
    const std::int32_t at = endOffset();
    header.write(data_.subspan(static_cast<std::size_t>(at)));
    std::copy(stored.begin(), stored.end(), data_.begin() + at + kItemOverhead);
    writeLe<std::uint16_t>(data_, 0, static_cast<std::uint16_t>(blobCount() + 1));
}

void SmallBlobPage::remove(const Item& item)
{
    const std::int32_t end = endOffset();
    const auto from = data_.begin() + item.offset + item.length();
    // The tail [item end, old end) moves down onto the item; the bytes left past the new end are
    // not cleared.
    std::copy(from, data_.begin() + end, data_.begin() + item.offset);
    writeLe<std::uint16_t>(data_, 0, static_cast<std::uint16_t>(blobCount() - 1));
}

} // namespace engine
