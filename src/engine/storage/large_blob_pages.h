#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "engine/storage/blob_item_header.h"
#include "engine/storage/page_store.h"
#include "engine/storage/stored_blob.h"

namespace engine {

// A BLOB value stored on pages of its own (page type 11), too large to share a page:
//   first page: BlobItemHeader at 0, the page-list location at 22 (ListPage int32,
//               ListOffset uint16, ListCount int32), value bytes from 32;
//   further data pages: value bytes from 0, a whole page data area each, the last one the rest;
//   page list: ListCount int32 numbers of the data pages in order (the first page first),
//               starting at ListOffset of ListPage, which is the last data page where its value
//               bytes end (offset 0 of a page of its own when they fill it); when entries remain
//               at the end of a list page, the next list page is named in its header's
//               NextPageNo and holds entries from offset 0.
// Works on one session's pages; holds at most two pages at a time.
class LargeBlobPages {
public:
    static constexpr std::int32_t kLocationOffset = 22;
    static constexpr std::int32_t kValueOffset = 32;

    // Where the page list starts and how long it is (10 bytes at offset 22 of the first page).
    struct ListLocation {
        static constexpr std::size_t kSize = 10;
        std::int32_t listPage = -1;    // +0
        std::uint16_t listOffset = 0;  // +4
        std::int32_t listCount = 0;    // +6
        static ListLocation read(std::span<const std::byte> bytes);
        void write(std::span<std::byte> bytes) const;
    };

    // The pages of a stored value: its data pages in order, and the pages holding the list.
    struct PageList {
        BlobItemHeader header;
        ListLocation location;
        std::vector<std::int32_t> dataPages;
        std::vector<std::int32_t> listPages;
    };

    explicit LargeBlobPages(PageStore& pages);

    // Stores `value` on newly added pages. Returns the number of its first page.
    std::int32_t write(const StoredBlob& value);

    // Reads the value starting at `firstPage`. Throws EngineError(BlobReadFailed, "Cannot read
    // BLOB field value") when the header, the page list or the sizes do not describe a large
    // BLOB; failures of the page layer pass through.
    StoredBlob read(std::int32_t firstPage);

    // Frees every data page and every list page of the value (a list that starts on the last
    // data page frees that page once). Throws as read().
    void remove(std::int32_t firstPage);

    // The header and the list location at the start of `firstPage`, as they stand.
    std::pair<BlobItemHeader, ListLocation> peek(std::int32_t firstPage);

    // Follows the page list of the value at `firstPage`. Throws as read().
    PageList readPageList(std::int32_t firstPage);

private:
    PageStore& pages_;
};

} // namespace engine
