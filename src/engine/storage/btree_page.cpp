/*
 * Implements the tree's view of a page: a header of flags, prev/next page links, an entry count
 * and the key size, followed by fixed-size entries of key then reference. All of it is read and
 * written little-endian through the page handle. open checks an existing page before use; create
 * and initEmptyRoot write a fresh header. Entry edits shift bytes in place and expect the caller
 * to have checked the index and the room. The node controller clones pages for splits and root
 * changes through copyHeaderFrom and copyContentFrom.
 */
#include "engine/storage/btree_page.h"

#include <algorithm>
#include <cstring>

#include "engine/core/byte_order.h"
#include "engine/core/engine_error.h"
#include "engine/storage/storage_error_codes.h"

namespace engine {

BTreePage::BTreePage(PageHandle handle, std::uint16_t keySize, std::uint16_t leafRefSize)
    : handle_(std::move(handle)), keySize_(keySize), leafRefSize_(leafRefSize)
{
}

BTreePage BTreePage::open(PageHandle handle, std::uint16_t keySize, std::uint16_t leafRefSize)
{
    BTreePage p(std::move(handle), keySize, leafRefSize);
    const std::span<const std::byte> d = p.data();
    // The page type, the stored key size, the start of the entry area and room for the stored
    // count must all agree; otherwise open throws, reporting entry -1 for the header.
    const bool sane = p.handle_.pageType() == kPageType && readLe<std::uint16_t>(d, kKeySize) == keySize
                      && p.entriesOffset() <= d.size() && p.fits(p.entryCount());
    if (!sane)
        throw EngineError(errc::IndexIntegrity, "Index integrity error. PageNo=%d EntryNo=%d", p.pageNo(), -1);
    return p;
}

BTreePage BTreePage::create(PageHandle handle, std::uint16_t keySize, std::uint16_t leafRefSize, bool leaf)
{
    BTreePage p(std::move(handle), keySize, leafRefSize);
    const std::span<std::byte> d = p.data();
    // Only the header is cleared; the entry area keeps its old bytes, which a count of 0 covers.
    std::fill(d.begin(), d.begin() + kHeaderSize, std::byte{0});
    p.setLeaf(leaf);
    p.setPrevPage(-1);
    p.setNextPage(-1);
    writeLe<std::uint16_t>(d, kKeySize, keySize);
    p.markDirty();
    return p;
}

void BTreePage::setRoot(bool root) { data()[kIsRoot] = std::byte{root ? std::uint8_t{1} : std::uint8_t{0}}; }
void BTreePage::setLeaf(bool leaf) { data()[kIsLeaf] = std::byte{leaf ? std::uint8_t{1} : std::uint8_t{0}}; }
void BTreePage::setPrevPage(std::int32_t page) { writeLe<std::int32_t>(data(), kPrev, page); }
void BTreePage::setNextPage(std::int32_t page) { writeLe<std::int32_t>(data(), kNext, page); }
// The count is stored in 16 bits.
void BTreePage::setEntryCount(int count) { writeLe<std::uint16_t>(data(), kCount, static_cast<std::uint16_t>(count)); }

void BTreePage::initEmptyRoot()
{
    const std::span<std::byte> d = data();
    std::fill(d.begin(), d.begin() + kHeaderSize, std::byte{0});
    setRoot(true);
    setLeaf(true);
    setPrevPage(-1);
    setNextPage(-1);
    // Apart from the empty-root flag, this is the same header as a new root leaf.
    d[kEmptyRoot] = std::byte{1};
    writeLe<std::uint16_t>(d, kKeySize, keySize_);
    markDirty();
}

std::size_t BTreePage::bytesFor(int count) const
{
    // Example: with entries starting at byte 32 and 20-byte entries, 10 entries need 232 bytes.
    return entriesOffset() + static_cast<std::size_t>(count) * entrySize();
}

bool BTreePage::underflows() const
{
    const std::size_t room = data().size() - std::min(data().size(), entriesOffset());
    // A page underflows when its entries fill less than half the room after the header. Example:
    // with 4000 bytes of room and 20-byte entries, 99 entries (1980 bytes) underflow and 100
    // (2000) do not.
    return static_cast<std::size_t>(entryCount()) * entrySize() < room / 2;
}


void BTreePage::setKey(int i, std::span<const std::byte> k)
{
    const std::span<std::byte> e = entry(i);
    // The key slot is zeroed first, so a shorter key leaves no old bytes; a longer one is cut to
    // keySize.
    std::fill(e.begin(), e.begin() + keySize_, std::byte{0});
    std::memcpy(e.data(), k.data(), std::min<std::size_t>(k.size(), keySize_));
}

std::span<std::byte> BTreePage::entries(int first, int count) const
{
    return data().subspan(entriesOffset() + static_cast<std::size_t>(first) * entrySize(),
                          static_cast<std::size_t>(count) * entrySize());
}

void BTreePage::insertEntry(int i, std::span<const std::byte> k, std::span<const std::byte> r)
{
    const int n = entryCount();
    const std::size_t es = entrySize();
    std::byte* at = data().data() + entriesOffset() + static_cast<std::size_t>(i) * es;
    // Entries i..n-1 move up one slot, and the freed slot is zeroed before the key and reference
    // are written.
    std::memmove(at + es, at, static_cast<std::size_t>(n - i) * es);
    std::memset(at, 0, es);
    setEntryCount(n + 1);
    setKey(i, k);
    // The reference goes right after the key, cut to refSize.
    std::memcpy(at + keySize_, r.data(), std::min(r.size(), refSize()));
}

void BTreePage::removeEntry(int i)
{
    const int n = entryCount();
    const std::size_t es = entrySize();
    std::byte* at = data().data() + entriesOffset() + static_cast<std::size_t>(i) * es;
    // Entries after i move down one slot; the last slot keeps its old bytes beyond the new count.
    std::memmove(at, at + es, static_cast<std::size_t>(n - i - 1) * es);
    setEntryCount(n - 1);
}

void BTreePage::copyHeaderFrom(const BTreePage& other)
{
    const std::size_t n = other.entriesOffset();
    // Copies the header bytes up to the entry area, flags, links and count included.
    std::memcpy(data().data(), other.data().data(), n);
}

void BTreePage::copyContentFrom(const BTreePage& other)
{
    // Copies the whole page, header and entries, as far as the smaller of the two pages reaches.
    const std::size_t n = std::min(data().size(), other.data().size());
    std::memcpy(data().data(), other.data().data(), n);
}

} // namespace engine
