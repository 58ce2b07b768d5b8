#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/file/page_header.h"
#include "engine/file/page_no.h"
#include "engine/file/page_type.h"
#include "engine/file/session_id.h"

namespace engine {

class SortedPageList;

// One page in memory: its buffer (header + data area) and the bookkeeping of the page cache.
// A page object sits in at most one list (the shared cache or one session's dirty list), which
// owns it; map pages and transient pages sit in none.
class Page {
public:
    explicit Page(PageNo pageNo = kNoPage) : pageNo_(pageNo) {}

    PageNo pageNo() const { return pageNo_; }
    void setPageNo(PageNo pageNo) { pageNo_ = pageNo; }

    // --- buffer ---------------------------------------------------------------------------
    bool hasBuffer() const { return !buffer_.empty(); }
    // Gives the page a buffer of `pageSize` zero bytes whose header holds the values of a fresh
    // page: "ABSP", version 0, type 0, no next page, table id −1.
    void allocateAndInitialise(std::size_t pageSize);
    // Takes `buffer` (at least `pageSize` bytes, its content left as it is) as the page's
    // buffer, for a page that is about to be read.
    void adoptBuffer(std::vector<std::byte> buffer, std::size_t pageSize);
    // Hands the buffer over for reuse; the page has none afterwards.
    std::vector<std::byte> releaseBuffer();
    void freeBuffer();
    // Enlarges the buffer to `newSize` bytes, keeping its contents. Throws 20038 "Invalid page
    // buffer. Buffer is Nil" without a buffer, 20039 "Invalid page modification" when `newSize`
    // is below the page size.
    void growBuffer(std::size_t newSize);

    // The page as stored: PageSize bytes (empty without a buffer).
    std::span<std::byte> bytes() { return {buffer_.data(), pageSize_}; }
    std::span<const std::byte> bytes() const { return {buffer_.data(), pageSize_}; }
    // The whole buffer: the page plus what growBuffer added.
    std::span<std::byte> buffer() { return buffer_; }
    std::span<std::byte, PageHeader::kSize> headerBytes();
    std::span<const std::byte, PageHeader::kSize> headerBytes() const;
    // The data area after the 40-byte header: PageDataSize bytes.
    std::span<std::byte> data() { return bytes().subspan(PageHeader::kSize); }
    std::span<const std::byte> data() const { return bytes().subspan(PageHeader::kSize); }
    std::size_t dataSize() const { return pageSize_ - PageHeader::kSize; }

    // --- header fields (the buffer must exist) ---------------------------------------------
    PageHeader header() const { return PageHeader::read(headerBytes()); }
    void setHeader(const PageHeader& header) { header.write(headerBytes()); }
    std::int32_t version() const;
    void setVersion(std::int32_t version);
    // The version a write stores next: one up, 0 after 0x7FFFFFFC.
    void advanceVersion();
    std::uint16_t typeCode() const;
    void setType(PageType type);
    PageNo nextPageNo() const;
    void setNextPageNo(PageNo next);
    std::int32_t tableId() const;
    void setTableId(std::int32_t tableId);

    // --- cache bookkeeping (PageManager) ---------------------------------------------------
    int useCount() const { return useCount_; }
    void pin() { ++useCount_; }
    void unpin() { --useCount_; }
    void setUseCount(int count) { useCount_ = count; }
    bool isModified() const { return modified_; }
    // Marks the buffer changed: on release the page joins its session's dirty list.
    void setModified(bool modified = true) { modified_ = modified; }
    bool isReadFromDisk() const { return readFromDisk_; }
    void setReadFromDisk(bool value) { readFromDisk_ = value; }
    // False for pages of direct-access files: they are written without encryption.
    bool encryptOnWrite() const { return encryptOnWrite_; }
    void setEncryptOnWrite(bool value) { encryptOnWrite_ = value; }
    SessionId session() const { return session_; }
    void setSession(SessionId session) { session_ = session; }
    SortedPageList* list() const { return list_; }
    // The list holding the page, and where in it (the list's own business).
    void setList(SortedPageList* list, void* slot = nullptr)
    {
        list_ = list;
        listSlot_ = slot;
    }
    void* listSlot() const { return listSlot_; }
    // Set on a cached page replaced by a newer committed copy while it was pinned: its last
    // release drops it from the cache.
    bool isStale() const { return stale_; }
    void setStale() { stale_ = true; }

    // Multi-user validity stamp of this page for `session` (nullopt when none is stored).
    std::optional<std::int32_t> validityStamp(SessionId session) const;
    void setValidityStamp(SessionId session, std::int32_t stamp);

private:
    PageNo pageNo_;
    std::vector<std::byte> buffer_;
    std::size_t pageSize_ = 0;
    int useCount_ = 0;
    bool modified_ = false;
    bool readFromDisk_ = false;
    bool encryptOnWrite_ = true;
    bool stale_ = false;
    SessionId session_{kSystemSessionId};
    SortedPageList* list_ = nullptr;
    void* listSlot_ = nullptr;
    std::vector<std::optional<std::int32_t>> validity_;   // index: session id + 2
};

} // namespace engine
