#pragma once

#include "engine/storage/btree_key_ref.h"

namespace engine {

// Keys of a page index: the int32 page number itself (KeySize 4, no null byte), ordered as a
// signed 32-bit integer; a leaf entry carries the page's uint16 value.
class PageKeyRef final : public BTreeKeyRef {
public:
    static constexpr std::uint16_t kKeySize = 4;
    static constexpr std::uint16_t kValueSize = 2;

    // The search key for `pageNo`.
    static SearchKey searchKey(std::int32_t pageNo);
    static std::int32_t pageOf(std::span<const std::byte> key);

    std::uint16_t keySize() const override { return kKeySize; }
    std::uint16_t leafRefSize() const override { return kValueSize; }
    bool truncatesKeys() const override { return false; }
    int compare(SearchKey& s, std::span<const std::byte> entryKey, std::span<const std::byte> entryRef,
                KeyMatch match) const override;
    int compareStored(std::span<const std::byte> a, std::span<const std::byte> b) const override;
    std::optional<RowId> rowIdOfRef(std::span<const std::byte>) const override { return std::nullopt; }
};

} // namespace engine
