/*
 * Out-of-line parts of PageHandle and the default PageStore::peekPage, which takes the page
 * through getPage and marks the handle read-only so that markDirty throws. Header fields are
 * little-endian at offsets 4, 8 and 22.
 */
#include "engine/storage/page_store.h"

#include <stdexcept>

#include "engine/core/byte_order.h"

namespace engine {

void PageHandle::markDirty()
{
    if (readOnly_)
        throw std::logic_error("A page taken for reading only was changed");
    dirty_ = true;
}

PageHandle PageStore::peekPage(std::int32_t pageNo)
{
    PageHandle page = getPage(pageNo);
    page.readOnly_ = true;
    return page;
}

void PageHandle::giveBack()
{
    // store_ is cleared before the call, so the handle reads as empty even if releasePage throws.
    PageStore* store = std::exchange(store_, nullptr);
    store->releasePage(pageNo_, token_, dirty_);
    bytes_ = {};
    token_ = nullptr;
    dirty_ = false;
}

std::int32_t PageHandle::pageVersion() const { return readLe<std::int32_t>(bytes_, 4); }
std::uint16_t PageHandle::pageType() const { return readLe<std::uint16_t>(bytes_, 8); }
std::int32_t PageHandle::tableId() const { return readLe<std::int32_t>(bytes_, 22); }
void PageHandle::setTableId(std::int32_t id) { writeLe<std::int32_t>(bytes_, 22, id); }

} // namespace engine
