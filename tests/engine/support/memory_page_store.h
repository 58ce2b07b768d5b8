#pragma once

#include <map>
#include <set>
#include <vector>

#include "engine/storage/page_store.h"

namespace testsupport {

// Pages kept in memory, for testing the table storage without a database file. Counts the
// handles out so that tests can see every page is given back.
class MemoryPageStore : public engine::PageStore {
public:
    explicit MemoryPageStore(std::int32_t pageSize = 4096) : pageSize_(pageSize) {}

    std::int32_t pageSize() const override { return pageSize_; }
    engine::PageHandle getPage(std::int32_t pageNo) override;
    engine::PageHandle addPage(std::uint16_t pageType) override;
    void deletePage(std::int32_t pageNo) override;
    bool isPageUsed(std::int32_t pageNo) override { return pages_.contains(pageNo); }
    std::int32_t totalPageCount() override { return nextPage_; }

    int handlesOut() const { return handlesOut_; }
    std::size_t pageCount() const { return pages_.size(); }
    // Direct access to a stored page, for corrupting it in tests.
    std::vector<std::byte>& raw(std::int32_t pageNo) { return pages_.at(pageNo); }

protected:
    void releasePage(std::int32_t pageNo, void* token, bool dirty) override;

private:
    std::int32_t pageSize_;
    std::int32_t nextPage_ = 6;   // pages below are the file's own (maps, system files)
    std::map<std::int32_t, std::vector<std::byte>> pages_;
    std::vector<std::vector<std::byte>> freed_;
    int handlesOut_ = 0;
};

} // namespace testsupport
