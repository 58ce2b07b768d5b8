/*
 * Page-index keys are just the page number, written little-endian into four bytes. Both
 * comparisons read the first four bytes back as a signed int32 and ignore the entry's ref and the
 * match mode.
 */
#include "engine/storage/page_key_ref.h"

#include "engine/core/byte_order.h"

namespace engine {

SearchKey PageKeyRef::searchKey(std::int32_t pageNo)
{
    SearchKey s;
    s.stored.resize(kKeySize);
    writeLe<std::int32_t>(s.stored, 0, pageNo);
    s.columnCount = 1;
    return s;
}

std::int32_t PageKeyRef::pageOf(std::span<const std::byte> key) { return readLe<std::int32_t>(key, 0); }

int PageKeyRef::compare(SearchKey& s, std::span<const std::byte> entryKey, std::span<const std::byte>,
                        KeyMatch) const
{
    return compareStored(s.stored, entryKey);
}

int PageKeyRef::compareStored(std::span<const std::byte> a, std::span<const std::byte> b) const
{
    const std::int32_t x = pageOf(a);
    const std::int32_t y = pageOf(b);
    // The comparison is signed, so a negative page number sorts before page 0.
    return x < y ? -1 : (x > y ? 1 : 0);
}

} // namespace engine
