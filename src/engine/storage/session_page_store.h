#pragma once

#include "engine/file/disk_page_manager.h"
#include "engine/file/session_id.h"
#include "engine/storage/page_store.h"

namespace engine {

// The table storage's view of a database file: the pages one session sees through the page
// cache. Pages are fetched with version checks and any type (the structures check their own
// types); a handle marked dirty leaves its page modified in the session's page set.
class SessionPageStore : public PageStore {
public:
    SessionPageStore(DiskPageManager& pages, SessionId session) : pages_(pages), session_(session) {}

    SessionId session() const { return session_; }

    std::int32_t pageSize() const override { return pages_.pageSize(); }
    PageHandle getPage(std::int32_t pageNo) override;
    // Shows a page the session and the cache do not hold in the file's mapping when the page
    // manager can (see PageManager::peekPage).
    PageHandle peekPage(std::int32_t pageNo) override;
    PageHandle addPage(std::uint16_t pageType) override;
    void deletePage(std::int32_t pageNo) override;
    bool isPageUsed(std::int32_t pageNo) override;
    std::int32_t totalPageCount() override;

protected:
    void releasePage(std::int32_t pageNo, void* token, bool dirty) override;

private:
    DiskPageManager& pages_;
    SessionId session_;
};

} // namespace engine
