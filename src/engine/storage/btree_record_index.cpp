/*
 * Keeps one leaf entry per table record: the stored key built by RecordKeyRef, followed by the
 * record's RowId. The BTree does the search, insertion and removal. Searches for one record's
 * entry add the row to the search key, so entries with equal keys are told apart by RowId.
 * isUnique instead descends with the lowest possible row and then drops it, so that it tests the
 * key alone. create and drop keep index_.rootPageNo in step with the tree's root.
 */
#include "engine/storage/btree_record_index.h"

#include <array>
#include <limits>
#include <vector>

#include "engine/core/engine_error.h"
#include "engine/storage/btree_verifier.h"
#include "engine/storage/storage_error_codes.h"

namespace engine {

BTreeRecordIndex::BTreeRecordIndex(PageStore& store, const FieldDefs& fields, IndexDef& index, RecordSource* records)
    : index_(index), keys_(fields, index, store.pageDataSize(), records), tree_(store, keys_, index.rootPageNo)
{
}

void BTreeRecordIndex::create() { index_.rootPageNo = tree_.createRoot(); }

void BTreeRecordIndex::drop()
{
    tree_.drop();
    // Cleared only after the tree's pages are freed.
    index_.rootPageNo = -1;
}

void BTreeRecordIndex::empty() { tree_.empty(); }

void BTreeRecordIndex::insertEntry(std::span<const std::byte> record, RowId row)
{
    // The row joins the search key, so the entry found is this record's own among equal keys.
    SearchKey s = keys_.searchKey(record, -1, false, row);
    std::array<std::byte, RowId::kStoredSize> ref{};
    row.write(ref);
    tree_.insert(s, ref);
}

void BTreeRecordIndex::insertEntryAt(const KeyPath& path, std::span<const std::byte> record, RowId row)
{
    // The place is known: only the stored key is needed.
    KeyBytes stored;
    // Only the stored key is built, sized by keySize(), which may be a shortened form of the full
    // key.
    stored.resize(keys_.keySize());
    keys_.buildStoredKey(record, stored);
    std::array<std::byte, RowId::kStoredSize> ref{};
    row.write(ref);
    tree_.insertAt(path, stored, ref);
}

void BTreeRecordIndex::deleteEntry(std::span<const std::byte> record, RowId row)
{
    SearchKey s = keys_.searchKey(record, -1, false, row);
    if (!tree_.remove(s))
        throw EngineError(errc::IndexEntryNotFound, "Index error: cannot delete entry. Entry not found");
}

bool BTreeRecordIndex::updateEntry(std::span<const std::byte> oldRecord, std::span<const std::byte> newRecord,
                                   RowId row)
{
    std::vector<std::byte> oldKey(keys_.fullKeySize());
    std::vector<std::byte> newKey(keys_.fullKeySize());
    // Full keys are compared rather than stored keys, so a change beyond a shortened stored key
    // still moves the entry. Identical keys leave the tree untouched.
    keys_.buildFullKey(oldRecord, oldKey);
    keys_.buildFullKey(newRecord, newKey);
    if (oldKey == newKey)
        return false;
    // If the old entry is absent, deleteEntry throws first and nothing is inserted.
    deleteEntry(oldRecord, row);
    insertEntry(newRecord, row);
    return true;
}

std::optional<KeyPath> BTreeRecordIndex::findEntry(std::span<const std::byte> record, RowId row)
{
    SearchKey s = keys_.searchKey(record, -1, false, row);
    return tree_.find(s);
}

RowId BTreeRecordIndex::rowIdAt(const KeyPath& path)
{
    const BTreePage leaf = tree_.leafAt(path);
    return RowId::read(leaf.ref(path.leaf().entry));
}

bool BTreeRecordIndex::isUnique(std::span<const std::byte> record, std::optional<KeyPath>* insertion)
{
    // An index that is neither unique nor primary accepts any key without a search.
    if (!index_.unique && !index_.primary)
        return true;
    // Descend with a row below every record's: the path ends before any entry with an equal
    // key, and when there is none the row decides no comparison, so it is also where the
    // record's entry goes.
    SearchKey s = keys_.searchKey(record, -1, false, RowId{std::numeric_limits<std::int32_t>::min(), 0});
    KeyPath path = tree_.insertionPath(s);
    // The row is dropped after the descent, so the comparison below tests the key alone.
    s.rowId.reset();
    const KeyPath::Level at = path.leaf();
    bool unique = false;
    if (at.entry < at.entryCount)
        unique = tree_.context().compareEntry(s, tree_.leafAt(path), at.entry) != 0;
    else   // past the leaf's last entry: the next leaf decides, so look the key up in full
        unique = !tree_.seek(&s, SeekCondition::Equal, SeekDirection::Forward).has_value();
    // The path is handed out only when the key is unique, so insertEntryAt never receives a place
    // beside an equal key.
    if (unique && insertion)
        *insertion = std::move(path);
    return unique;
}

std::int64_t BTreeRecordIndex::recNo(std::span<const std::byte> record, RowId row)
{
    const std::optional<KeyPath> path = findEntry(record, row);
    // An absent entry yields -1 without counting.
    return path ? tree_.numberOf(*path) : -1;
}

RowId BTreeRecordIndex::rowIdOfRecNo(std::int64_t n)
{
    const auto [leaf, i] = tree_.entryOfNumber(n);
    return RowId::read(leaf.ref(i));
}

int BTreeRecordIndex::compareFullKeys(std::span<const std::byte> a, std::span<const std::byte> b, int columns) const
{
    std::vector<std::byte> x(keys_.fullKeySize());
    std::vector<std::byte> y(keys_.fullKeySize());
    keys_.buildFullKey(a, x);
    keys_.buildFullKey(b, y);
    return keys_.compareFullKeys(x, y, columns, false);
}

void BTreeRecordIndex::verify()
{
    BTreeVerifier verifier(tree_.context());
    verifier.verify();
}

} // namespace engine
