/*
 * Keeps each page as a byte vector in a map keyed by page number and hands out PageHandles over
 * those bytes, counting each handle out until releasePage gives it back. Deleted pages move to
 * freed_ so their bytes outlive the map entry.
 */
#include "engine/support/memory_page_store.h"

#include "engine/core/byte_order.h"
#include "engine/core/engine_error.h"

namespace testsupport {

engine::PageHandle MemoryPageStore::getPage(std::int32_t pageNo)
{
    const auto it = pages_.find(pageNo);
    if (it == pages_.end())
        throw engine::EngineError(1, "MemoryPageStore: no page %d", pageNo);
    ++handlesOut_;
    return engine::PageHandle(*this, pageNo, it->second, nullptr);
}

engine::PageHandle MemoryPageStore::addPage(std::uint16_t pageType)
{
    // Page numbers rise from 6 and are never reused, even after a delete.
    const std::int32_t no = nextPage_++;
    auto& b = pages_[no];
    b.assign(static_cast<std::size_t>(pageSize_), std::byte{0});
    b[0] = std::byte{'A'};
    b[1] = std::byte{'B'};
    b[2] = std::byte{'S'};
    b[3] = std::byte{'P'};
    // After the four magic bytes, the page type goes at offset 8 and -1 at offsets 10, 22 and 26.
    engine::writeLe<std::uint16_t>(b, 8, pageType);
    engine::writeLe<std::int32_t>(b, 10, -1);
    engine::writeLe<std::int32_t>(b, 22, -1);
    engine::writeLe<std::int32_t>(b, 26, -1);
    ++handlesOut_;
    return engine::PageHandle(*this, no, b, nullptr);
}

void MemoryPageStore::deletePage(std::int32_t pageNo)
{
    const auto it = pages_.find(pageNo);
    if (it == pages_.end())
        throw engine::EngineError(1, "MemoryPageStore: page %d already free", pageNo);
    // A caller may still hold the page while freeing it: keep its bytes alive.
    freed_.push_back(std::move(it->second));
    pages_.erase(it);
}

void MemoryPageStore::releasePage(std::int32_t, void*, bool)
{
    --handlesOut_;
}

} // namespace testsupport
