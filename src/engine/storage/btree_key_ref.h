#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/core/collation.h"
#include "engine/core/inline_vector.h"
#include "engine/storage/row_id.h"

namespace engine {

// How far a key comparison may go. Prefix compares the stored keys only; Exact may look
// behind a truncated key part at the records themselves (record indexes).
enum class KeyMatch { Prefix, Exact };

// Bytes of a key, inside the search itself for the keys of nearly every index.
using KeyBytes = InlineVector<std::byte, 256>;

// What a search looks for. `stored` is the key in the tree's stored layout; the rest serves
// record indexes: the full key of the search record (empty when not known), its RowID (used
// to order equal keys, and to read the full key when `full` is empty), how many leading
// columns take part, and whether string columns compare only over the search value's length.
// `texts` holds the 8-bit text parts of `stored`, prepared by the key ref at the first
// comparison; `stored` does not change once the key has been compared.
struct SearchKey {
    KeyBytes stored;
    KeyBytes full;
    std::optional<RowId> rowId;
    int columnCount = 0;
    bool partial = false;
    InlineVector<std::optional<PreparedText>, 2> texts;
};

// The key layout and order of one tree: the size of its stored keys and leaf references and
// the comparison of a search key with an entry key. The tree code knows keys only through it.
class BTreeKeyRef {
public:
    virtual ~BTreeKeyRef() = default;

    // Bytes of a stored key (KeySize of every page of the tree).
    virtual std::uint16_t keySize() const = 0;
    // Bytes of the reference a leaf entry carries after its key.
    virtual std::uint16_t leafRefSize() const = 0;
    // True when stored keys may hold only a prefix of the value, so that equal stored keys do
    // not prove equal entries.
    virtual bool truncatesKeys() const = 0;

    // Compares `s` with an entry key: negative, 0 or positive as s is below, equal to or above
    // it. `entryRef` is the entry's leaf reference (empty for branch entries); exact
    // comparisons read its RowID to look behind a truncated key. Does not break ties by RowID.
    virtual int compare(SearchKey& s, std::span<const std::byte> entryKey, std::span<const std::byte> entryRef,
                        KeyMatch match) const = 0;
    // Compares two stored keys over all columns, prefix-wise (integrity checks).
    virtual int compareStored(std::span<const std::byte> a, std::span<const std::byte> b) const = 0;
    // The RowID a leaf reference stands for; nullopt for trees whose references are values.
    virtual std::optional<RowId> rowIdOfRef(std::span<const std::byte> ref) const = 0;
};

} // namespace engine
