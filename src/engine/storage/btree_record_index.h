#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "engine/storage/btree.h"
#include "engine/storage/field_def.h"
#include "engine/storage/index_def.h"
#include "engine/storage/record_key_ref.h"
#include "engine/storage/record_source.h"

namespace engine {

// The B+-tree of one index definition of a table: one leaf entry (stored key, RowID) per
// record, in index order — by key, equal keys by RowID. Gives key search, uniqueness checks,
// navigation and record numbers in index order. Records are passed as memory records of the
// table; where a stored key is truncated, records of other entries are read through the
// RecordSource. The root page number lives in the definition (RootPageNo): create() sets it,
// drop() clears it, nothing else changes it. Every operation that needs the root fails with
// "Invalid page number" while RootPageNo is -1.
class BTreeRecordIndex {
public:
    // Throws what RecordKeyRef throws for a definition that cannot be indexed.
    BTreeRecordIndex(PageStore& store, const FieldDefs& fields, IndexDef& index, RecordSource* records);

    const IndexDef& definition() const { return index_; }
    const RecordKeyRef& keys() const { return keys_; }

    // Allocates an empty root and records its page number as RootPageNo. The table then
    // inserts an entry for every record.
    void create();
    // Frees every page including the root; RootPageNo becomes -1.
    void drop();
    // Frees every page but the root, which becomes an empty leaf.
    void empty();

    void insertEntry(std::span<const std::byte> record, RowId row);
    // insertEntry at `path`, which isUnique() gave for the same key, the tree unchanged since.
    void insertEntryAt(const KeyPath& path, std::span<const std::byte> record, RowId row);
    // Throws "Index error: cannot delete entry. Entry not found" when (key, row) is absent.
    void deleteEntry(std::span<const std::byte> record, RowId row);
    // Moves the entry of `row` when the full keys of the old and the new record differ (byte
    // for byte); returns whether it did.
    bool updateEntry(std::span<const std::byte> oldRecord, std::span<const std::byte> newRecord, RowId row);
    // The path of the entry (key of `record`, row); nullopt when absent.
    std::optional<KeyPath> findEntry(std::span<const std::byte> record, RowId row);

    // A search key for the first `columns` columns of `record` (all when negative); with
    // `partial`, texts compare over the search value's length.
    SearchKey searchKey(std::span<const std::byte> record, int columns = -1, bool partial = false) const
    {
        return keys_.searchKey(record, columns, partial, std::nullopt);
    }
    // The first (forward) or last (backward) entry with entry-key ⟨condition⟩ key; nullopt
    // when none. Leaf comparisons are exact.
    std::optional<KeyPath> seek(SearchKey& key, SeekCondition condition, SeekDirection direction)
    {
        return tree_.seek(&key, condition, direction);
    }
    std::optional<KeyPath> first() { return tree_.first(); }
    std::optional<KeyPath> last() { return tree_.last(); }
    bool next(KeyPath& path) { return tree_.next(path); }
    bool prior(KeyPath& path) { return tree_.prior(path); }
    // RowID of the entry at `path`. Throws "Index error: invalid position".
    RowId rowIdAt(const KeyPath& path);

    // False when the index is Unique or Primary and an entry with a key exactly equal to the
    // record's exists; true otherwise. When it looked the key up and found none, `insertion`
    // (when given) receives where the record's entry goes, for insertEntryAt.
    bool isUnique(std::span<const std::byte> record, std::optional<KeyPath>* insertion = nullptr);

    // Number (1-based, in index order) of the entry (key of `record`, row); -1 when absent.
    std::int64_t recNo(std::span<const std::byte> record, RowId row);
    // RowID of entry number n. Throws "Cannot retrieve record from empty index" and "Cannot
    // set RecNo greater than RecordCount".
    RowId rowIdOfRecNo(std::int64_t n);

    // Orders two records by their full keys over the first `columns` columns: -1, 0, 1.
    int compareFullKeys(std::span<const std::byte> a, std::span<const std::byte> b, int columns) const;

    // Estimated entries between a lower bound (Greater / GreaterOrEqual) and an upper bound
    // (Less / LessOrEqual), out of `total` (the table's record count).
    std::int64_t estimate(SearchKey& lower, SeekCondition lowerCondition, SearchKey& upper,
                          SeekCondition upperCondition, std::int64_t total)
    {
        return tree_.estimate(lower, lowerCondition, upper, upperCondition, total);
    }

    // The integrity check (see BTreeVerifier).
    void verify();

    const BTree& tree() const { return tree_; }

private:
    IndexDef& index_;
    RecordKeyRef keys_;
    BTree tree_;
};

} // namespace engine
