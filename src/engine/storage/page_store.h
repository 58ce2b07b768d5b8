#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

namespace engine {

class PageStore;

// A page held for one caller: its whole buffer (the 40-byte page header, then the data area).
// The page stays pinned while the handle lives; destroying the handle releases it, as changed
// when markDirty() was called. A read-only handle (PageStore::peekPage) must not be written
// through: its bytes may be the file's own.
class PageHandle {
public:
    static constexpr std::size_t kHeaderSize = 40;

    PageHandle() = default;
    PageHandle(PageStore& store, std::int32_t pageNo, std::span<std::byte> bytes, void* token,
               bool readOnly = false)
        : store_(&store), pageNo_(pageNo), bytes_(bytes), token_(token), readOnly_(readOnly)
    {
    }
    // Handles move on every step through a tree: moving copies the fields and empties `o`.
    PageHandle(PageHandle&& o) noexcept
        : store_(std::exchange(o.store_, nullptr)), pageNo_(o.pageNo_), bytes_(o.bytes_),
          token_(o.token_), dirty_(o.dirty_), readOnly_(o.readOnly_)
    {
    }
    PageHandle& operator=(PageHandle&& o) noexcept
    {
        if (this != &o) {
            release();
            store_ = std::exchange(o.store_, nullptr);
            pageNo_ = o.pageNo_;
            bytes_ = o.bytes_;
            token_ = o.token_;
            dirty_ = o.dirty_;
            readOnly_ = o.readOnly_;
        }
        return *this;
    }
    PageHandle(const PageHandle&) = delete;
    PageHandle& operator=(const PageHandle&) = delete;
    ~PageHandle() { release(); }

    explicit operator bool() const { return store_ != nullptr; }
    std::int32_t pageNo() const { return pageNo_; }
    std::span<std::byte> bytes() const { return bytes_; }
    std::span<std::byte> data() const { return bytes_.subspan(kHeaderSize); }

    // Header fields the storage layer reads and sets.
    std::int32_t pageVersion() const;
    std::uint16_t pageType() const;
    std::int32_t tableId() const;
    void setTableId(std::int32_t id);

    // Throws std::logic_error on a read-only handle.
    void markDirty();
    // Gives the page back now; the handle is empty afterwards.
    void release()
    {
        if (store_)
            giveBack();
    }

private:
    friend class PageStore;
    void giveBack();

    PageStore* store_ = nullptr;   // nullptr: empty (the other fields mean nothing then)
    std::int32_t pageNo_ = -1;
    std::span<std::byte> bytes_;
    void* token_ = nullptr;
    bool dirty_ = false;
    bool readOnly_ = false;
};

// The pages of a database as the table storage sees them: one session's view, through the
// page cache. Failures of the page layer propagate as EngineError.
class PageStore {
public:
    virtual ~PageStore() = default;

    virtual std::int32_t pageSize() const = 0;
    std::int32_t pageDataSize() const { return pageSize() - static_cast<std::int32_t>(PageHandle::kHeaderSize); }

    // Reads page `pageNo` for this session.
    virtual PageHandle getPage(std::int32_t pageNo) = 0;
    // Page `pageNo` for reading only, as getPage would give it, in a read-only handle. A store
    // may show the stored bytes in place instead of taking the page into its cache; they show
    // the page as it is now, so the handle is for looking at the page at once, not for holding
    // while pages are changed.
    virtual PageHandle peekPage(std::int32_t pageNo);
    // Allocates a new page of `pageType`: zeroed data, a fresh header, TableID -1.
    virtual PageHandle addPage(std::uint16_t pageType) = 0;
    // Frees page `pageNo` for this session (at commit).
    virtual void deletePage(std::int32_t pageNo) = 0;
    // True when the allocation maps mark `pageNo` as in use.
    virtual bool isPageUsed(std::int32_t pageNo) = 0;
    // Pages the file holds (the header's TotalPageCount).
    virtual std::int32_t totalPageCount() = 0;

protected:
    friend class PageHandle;
    // Called once per handle when it is released.
    virtual void releasePage(std::int32_t pageNo, void* token, bool dirty) = 0;
};

} // namespace engine
