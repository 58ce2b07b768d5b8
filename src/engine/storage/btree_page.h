#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/core/byte_order.h"
#include "engine/storage/page_store.h"

namespace engine {

// One page of a B+-tree (page type 12), held for as long as the view lives. The page data
// starts with an 18-byte tree header, then ExtraHeaderSize bytes, then EntryCount sorted
// entries of EntrySize bytes each:
//   +0  uint8  IsRoot           +10 uint8  set on a page initialised as an empty root leaf
//   +1  uint8  IsLeaf           +11 uint8  ExtendedEntries (each entry 6 bytes longer)
//   +2  int32  PrevPage         +12 uint16 KeySize
//   +6  int32  NextPage         +14 uint16 EntryCount
//                               +16 uint16 ExtraHeaderSize
// A leaf entry is the key followed by the tree's reference (leafRefSize bytes); a node entry
// is the key followed by the child's int32 page number. A view never reads outside the page:
// opening a page whose header does not fit the tree fails.
class BTreePage {
public:
    static constexpr std::uint16_t kPageType = 12;
    static constexpr std::size_t kHeaderSize = 18;
    static constexpr std::size_t kNodeRefSize = 4;
    static constexpr std::size_t kExtendedSize = 6;

    BTreePage() = default;

    // Views an existing page of a tree with `keySize`-byte keys and `leafRefSize`-byte leaf
    // references. Throws "Index integrity error. PageNo=%d EntryNo=%d" (EntryNo -1) when the
    // page is not an index page, its key size differs, or its entries overrun the page.
    static BTreePage open(PageHandle handle, std::uint16_t keySize, std::uint16_t leafRefSize);
    // Writes a fresh header into `handle`: an empty, non-root page of the given kind.
    static BTreePage create(PageHandle handle, std::uint16_t keySize, std::uint16_t leafRefSize,
                            bool leaf);

    explicit operator bool() const { return static_cast<bool>(handle_); }
    std::int32_t pageNo() const { return handle_.pageNo(); }

    // The reads below run for every entry a search looks at, so they are defined here.
    bool isRoot() const { return data()[kIsRoot] != std::byte{0}; }
    bool isLeaf() const { return data()[kIsLeaf] != std::byte{0}; }
    std::int32_t prevPage() const { return readLe<std::int32_t>(data(), kPrev); }
    std::int32_t nextPage() const { return readLe<std::int32_t>(data(), kNext); }
    std::uint16_t keySize() const { return keySize_; }
    int entryCount() const { return readLe<std::uint16_t>(data(), kCount); }
    void setRoot(bool root);
    void setLeaf(bool leaf);
    void setPrevPage(std::int32_t page);
    void setNextPage(std::int32_t page);
    void setEntryCount(int count);
    // Turns the page into an empty root leaf (byte 10 set, links -1, no extended entries).
    void initEmptyRoot();

    // Bytes of one entry on this page (depends on IsLeaf).
    std::size_t entrySize() const
    {
        const bool extended = data()[kExtended] != std::byte{0};
        return keySize_ + refSize() + (extended ? kExtendedSize : 0);
    }
    std::size_t refSize() const { return isLeaf() ? leafRefSize_ : kNodeRefSize; }
    // Bytes of the page data that the header and `count` entries take.
    std::size_t bytesFor(int count) const;
    std::size_t dataSize() const { return data().size(); }
    // True when `count` entries fit the page data.
    bool fits(int count) const { return bytesFor(count) <= dataSize(); }
    // True when the entries fill less than half of the room for entries.
    bool underflows() const;

    std::span<std::byte> entry(int i) const
    {
        const std::size_t size = entrySize();
        return data().subspan(entriesOffset() + static_cast<std::size_t>(i) * size, size);
    }
    std::span<const std::byte> key(int i) const { return entry(i).first(keySize_); }
    std::span<const std::byte> ref(int i) const { return entry(i).subspan(keySize_, refSize()); }
    std::int32_t childPage(int i) const { return readLe<std::int32_t>(entry(i), keySize_); }   // nodes only
    // Zero-fills the key of entry i, then copies `k` (at most KeySize bytes) into it.
    void setKey(int i, std::span<const std::byte> k);
    // Bytes of `count` consecutive entries from entry `first`.
    std::span<std::byte> entries(int first, int count) const;

    // Makes room at position i (entries i.. move up) and writes the entry there; the caller
    // checks fits(entryCount() + 1) first.
    void insertEntry(int i, std::span<const std::byte> k, std::span<const std::byte> ref);
    // Removes entry i (entries after it move down).
    void removeEntry(int i);
    // Copies the 18-byte header and the extra header bytes of `other`.
    void copyHeaderFrom(const BTreePage& other);
    // Copies the whole page data area of `other` (header and entries).
    void copyContentFrom(const BTreePage& other);

    void markDirty() { handle_.markDirty(); }
    void release() { handle_.release(); }

private:
    BTreePage(PageHandle handle, std::uint16_t keySize, std::uint16_t leafRefSize);
    std::span<std::byte> data() const { return handle_.data(); }
    std::size_t entriesOffset() const { return kHeaderSize + readLe<std::uint16_t>(data(), kExtraHeader); }

    // Offsets in the tree header.
    static constexpr std::size_t kIsRoot = 0, kIsLeaf = 1, kPrev = 2, kNext = 6, kEmptyRoot = 10,
                                 kExtended = 11, kKeySize = 12, kCount = 14, kExtraHeader = 16;

    PageHandle handle_;
    std::uint16_t keySize_ = 0;
    std::uint16_t leafRefSize_ = 0;
};

} // namespace engine
