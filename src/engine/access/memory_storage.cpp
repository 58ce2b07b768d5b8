/*
 * Keeps whole databases in process memory behind the same storage interfaces the disk engine
 * serves, for files a MemoryStorageProvider has created by name. The provider maps file names to
 * shared MemoryDatabaseData, and each open wraps that shared data in a new MemoryDatabase, so
 * every opener of a name sees the same tables. MemoryDatabaseData finds tables by upper-cased name
 * and keeps creation order for listing. Each MemoryTable holds records keyed by row ids drawn from
 * a counter and answers cursor calls by sorting the ids into the active index's order on every
 * call. Transactions belong to one MemoryDatabase: start copies each table's contents, rollback
 * puts them back and commit drops the copy.
 */
#include "engine/access/memory_storage.h"

#include <algorithm>
#include <optional>

#include "engine/core/collation.h"
#include "engine/core/engine_error.h"
#include "engine/core/name_compare.h"
#include "engine/storage/autoinc.h"
#include "engine/storage/constraint_checker.h"
#include "engine/storage/storage_error_codes.h"

namespace engine {

namespace {

// String types get one extra zero byte after the text, since the vector's added element is
// value-initialized; NULL gives an empty Variant.
Variant asVariant(const FieldDef& f, const FieldValue& v)
{
    if (!v)
        return Variant();
    std::vector<std::byte> bytes(v->size() + (isStringType(f.baseType) ? 1 : 0));
    std::copy_n(reinterpret_cast<const std::byte*>(v->data()), v->size(), bytes.begin());
    return Variant(f.baseType, std::move(bytes));
}

// Answers only -1, 0 or 1. NULL orders before any value and two NULLs are equal; 8-bit strings go
// by collation with the column's case rule, wide strings and BLOBs by raw bytes, and other types
// by Variant, where a comparison that gives no answer counts as equal.
int compareValues(const FieldDef& f, const FieldValue& a, const FieldValue& b, bool caseInsensitive)
{
    if (!a || !b)
        return a ? 1 : b ? -1 : 0;
    if (isStringType(f.baseType) && !isWideStringType(f.baseType)) {
        // Text keys order as the disk indexes order them: the Bulgarian collation.
        const int c = Collation::of(caseInsensitive ? CaseRule::Insensitive : CaseRule::Sensitive).compare(*a, *b);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    if (isStringType(f.baseType) || f.isBlob())
        return *a < *b ? -1 : *a > *b ? 1 : 0;
    const auto o = asVariant(f, a).compare(asVariant(f, b));
    if (!o || *o == 0)
        return 0;
    return *o < 0 ? -1 : 1;
}

} // namespace

// One table: its definitions and its records in insertion order.
class MemoryTable : public TableStorage {
public:
    MemoryTable(std::string name, TableMetadata meta) : name_(std::move(name)), meta_(std::move(meta))
    {
        // A counter is kept for every field so it can be indexed by field position, though only
        // autoinc fields draw from it.
        lastAutoinc_.resize(meta_.fields.size());
        for (std::size_t i = 0; i < meta_.fields.size(); ++i)
            lastAutoinc_[i] = meta_.fields[i].autoincInitialValue;
    }

    const TableMetadata& metadata() const override { return meta_; }

    void open(CursorState& c) override
    {
        // An exclusive open fails while any cursor is open, and any open fails while an exclusive
        // cursor holds the table.
        if (c.exclusive && cursors_ > 0)
            throw EngineError(errc::TableExclusiveByCursors,
                              "Cannot access table '%s' in exclusive mode. Table is open by another cursors",
                              name_);
        if (exclusive_)
            throw EngineError(errc::TableLocked, "Cannot open table '%s'. Table is locked", name_);
        ++cursors_;
        exclusive_ = c.exclusive;
        // A newly opened cursor starts on a record of all NULLs.
        c.record.assign(meta_.fields.size(), std::nullopt);
    }

    void close(CursorState&) override
    {
        // The count never drops below zero, and the exclusive hold ends only when the last cursor
        // closes.
        if (cursors_ > 0 && --cursors_ == 0)
            exclusive_ = false;
    }

    GetResult getRecord(CursorState& c, GetMode mode) override
    {
        if (mode == GetMode::Current) {
            // Current re-reads the cursor's row by id and answers NotFound once that row has been
            // removed.
            const auto it = records_.find(c.rowId);
            if (it == records_.end())
                return GetResult::NotFound;
            c.record = it->second;
            return GetResult::Found;
        }
        if (records_.empty())
            return mode == GetMode::Next ? GetResult::Eof : GetResult::Bof;
        // Next and Prior do not keep a position in the list: they search the sorted ids for the
        // first record after or before the cursor by key and row id, so they still work after the
        // cursor's own record was removed.
        const auto order = ordered(c.activeIndex);
        std::optional<std::int64_t> target;
        if (mode == GetMode::Next) {
            if (c.eof)
                return GetResult::Eof;
            // From BOF, Next lands on the first record of the order.
            if (c.bof)
                target = order.front();
            else
                for (auto id : order)
                    if (after(c, id)) {
                        target = id;
                        break;
                    }
            // With nothing after the cursor it moves to EOF but keeps its row id and record.
            if (!target) {
                c.eof = true;
                return GetResult::Eof;
            }
        } else {
            if (c.bof)
                return GetResult::Bof;
            // From EOF, Prior lands on the last record of the order.
            if (c.eof)
                target = order.back();
            else
                for (auto it = order.rbegin(); it != order.rend(); ++it)
                    if (before(c, *it)) {
                        target = *it;
                        break;
                    }
            if (!target) {
                c.bof = true;
                return GetResult::Bof;
            }
        }
        moveTo(c, *target);
        return GetResult::Found;
    }

    std::int64_t recordCount(const CursorState&) override { return static_cast<std::int64_t>(records_.size()); }

    std::int64_t recNo(const CursorState& c) override
    {
        // The position is 1-based in the active order, so the third record in index order gives 3;
        // BOF, EOF or a row no longer present gives -1.
        if (c.bof || c.eof || records_.empty())
            return -1;
        const auto order = ordered(c.activeIndex);
        const auto it = std::find(order.begin(), order.end(), c.rowId);
        return it == order.end() ? -1 : (it - order.begin()) + 1;
    }

    void setRecNo(CursorState& c, std::int64_t n) override
    {
        const auto order = ordered(c.activeIndex);
        if (order.empty())
            return;
        // Out-of-range numbers are clamped: 0 or less goes to the first record, beyond the count
        // to the last; an empty table leaves the cursor where it was.
        n = std::clamp<std::int64_t>(n, 1, static_cast<std::int64_t>(order.size()));
        moveTo(c, order[static_cast<std::size_t>(n - 1)]);
    }

    bool keySearch(CursorState& c, const RecordValues& key, int keyFields, SearchCondition cond) override
    {
        if (c.activeIndex < 0)
            throw EngineError(errc::NoActiveIndexForSearch,
                              "No active index is set for Key search. Set Table.IndexName to the index on "
                              "search fields.");
        // Records are scanned in index order and the first hit wins. Equal needs a zero
        // comparison, Greater a positive one, and any other condition zero or positive; with keys
        // 3, 5 and 7, Greater than 5 lands on 7.
        for (auto id : ordered(c.activeIndex)) {
            const int cmp = compareKeys(c.activeIndex, records_.at(id), key, keyFields);
            const bool hit = cond == SearchCondition::Equal     ? cmp == 0
                             : cond == SearchCondition::Greater ? cmp > 0
                                                                : cmp >= 0;
            if (hit) {
                moveTo(c, id);
                return true;
            }
        }
        return false;
    }

    bool locate(CursorState& c, std::span<const int> fields, const RecordValues& values) override
    {
        // The order and case rule come from an index leading with the searched fields; with none,
        // indexLeadingWith's result gives row-id order and case-sensitive comparison.
        if (fields.empty())
            return false;
        const int index = meta_.indexLeadingWith(fields);
        for (auto id : ordered(index)) {
            const RecordValues& r = records_.at(id);
            bool match = true;
            // Matching stops at the shorter of `fields` and `values`, so extra values are ignored.
            for (std::size_t i = 0; i < fields.size() && i < values.size() && match; ++i) {
                const auto f = static_cast<std::size_t>(fields[i]);
                match = compareValues(meta_.fields[f], r[f], values[i], caseInsensitive(index, fields[i])) == 0;
            }
            if (match) {
                moveTo(c, id);
                return true;
            }
        }
        return false;
    }

    int beginEdit(CursorState& c) override
    {
        // Nothing is locked here; beginEdit only reports a removed record, or one changed since
        // the cursor read it, in which case the cursor is given the stored values.
        const auto it = records_.find(c.rowId);
        if (it == records_.end())
            return change_result::UpdateDeleted;
        if (it->second != c.record) {
            c.record = it->second;
            return change_result::UpdateModified;
        }
        return change_result::Done;
    }

    int insert(CursorState& c) override
    {
        // Missing trailing values are padded as NULL. The counters are copied so that a failed
        // check leaves the table's counters as they were.
        RecordValues r = c.record;
        r.resize(meta_.fields.size());
        std::vector<std::int64_t> counters = lastAutoinc_;
        try {
            for (std::size_t i = 0; i < r.size(); ++i)
                if (meta_.fields[i].isAutoinc() && !r[i])
                    r[i] = numberBytes(meta_.fields[i], nextAutoincValue(meta_.fields[i], counters[i]));
            check(r, std::nullopt);
        } catch (const EngineError& e) {
            c.lastError = e.what();
            return change_result::CheckFailed;
        }
        lastAutoinc_ = counters;
        // Row ids come from a counter, so without an index new records sort after all older ones.
        const std::int64_t id = nextRowId_++;
        records_[id] = r;
        moveTo(c, id);
        return change_result::Done;
    }

    int update(CursorState& c, const RecordValues& original) override
    {
        const auto it = records_.find(c.rowId);
        if (it == records_.end())
            return change_result::UpdateDeleted;
        // The store is made only when the stored record still equals `original`, the values the
        // cursor read before editing; otherwise nothing is written.
        if (it->second != original)
            return change_result::UpdateModified;
        try {
            // The record's own row id is passed so the uniqueness check does not find the record's
            // own key.
            check(c.record, c.rowId);
        } catch (const EngineError& e) {
            c.lastError = e.what();
            return change_result::CheckFailed;
        }
        it->second = c.record;
        return change_result::Done;
    }

    int remove(CursorState& c) override
    {
        const auto it = records_.find(c.rowId);
        if (it == records_.end())
            return change_result::DeleteDeleted;
        if (it->second != c.record)
            return change_result::DeleteModified;
        // Before erasing, a copy of the cursor looks for the neighbour in the current order, the
        // next record or else the prior one, so deleting the last record lands on the one before
        // it and deleting the only record leaves the cursor at BOF on a record of NULLs.
        CursorState probe = c;
        const bool hasNext = getRecord(probe, GetMode::Next) == GetResult::Found;
        if (!hasNext) {
            probe = c;
            // The failed Next left the probe at EOF, where Prior would take the last record, which
            // is the one being deleted; clearing the flag makes Prior search before the cursor
            // instead.
            probe.eof = false;
            getRecord(probe, GetMode::Prior);
        }
        records_.erase(it);
        if (probe.bof || probe.eof || records_.empty()) {
            c.bof = true;
            c.eof = false;
            c.rowId = -1;
            c.record.assign(meta_.fields.size(), std::nullopt);
        } else {
            moveTo(c, probe.rowId);
        }
        return change_result::Done;
    }

    // No lock or state is held between beginEdit and endEdit.
    void endEdit(CursorState&) override {}

    bool hasCursors() const { return cursors_ > 0; }
    void clear()
    {
        // Records and autoinc counters are reset, but the row-id counter keeps counting.
        records_.clear();
        for (std::size_t i = 0; i < meta_.fields.size(); ++i)
            lastAutoinc_[i] = meta_.fields[i].autoincInitialValue;
    }
    TableMetadata& definitions() { return meta_; }
    void rename(std::string name) { name_ = std::move(name); }

    // The records and counters, as a transaction's rollback restores them.
    struct Contents {
        std::map<std::int64_t, RecordValues> records;
        std::int64_t nextRowId = 1;
        std::vector<std::int64_t> lastAutoinc;
    };
    // The copy is taken by value, so later changes to the table do not reach it.
    Contents contents() const { return {records_, nextRowId_, lastAutoinc_}; }
    void restore(Contents c)
    {
        records_ = std::move(c.records);
        nextRowId_ = c.nextRowId;
        lastAutoinc_ = std::move(c.lastAutoinc);
    }

private:
    void moveTo(CursorState& c, std::int64_t id)
    {
        c.rowId = id;
        c.record = records_.at(id);
        c.bof = c.eof = false;
    }

    // The field's memory size is filled with the first bytes of the int64's in-memory form, at
    // most 8, and any remaining bytes stay zero.
    static FieldValue numberBytes(const FieldDef& f, std::int64_t v)
    {
        std::string s(static_cast<std::size_t>(f.memorySize()), '\0');
        std::copy_n(reinterpret_cast<const char*>(&v), std::min<std::size_t>(s.size(), 8), s.begin());
        return s;
    }

    std::vector<std::int64_t> ordered(int index) const
    {
        std::vector<std::int64_t> ids;
        for (const auto& [id, r] : records_)
            ids.push_back(id);
        if (index >= 0)
            std::stable_sort(ids.begin(), ids.end(), [&](auto a, auto b) {
                return compareKeys(index, records_.at(a), records_.at(b), -1) < 0;
            });
        return ids;
    }

    // Orders record `r` against `key` on the first `columns` columns of index `index` (all
    // when negative).
    int compareKeys(int index, const RecordValues& r, const RecordValues& key, int columns) const
    {
        const IndexDef& def = meta_.indexes[static_cast<std::size_t>(index)];
        const std::size_t n = columns < 0 ? def.columns.size()
                                          : std::min<std::size_t>(static_cast<std::size_t>(columns), def.columns.size());
        for (std::size_t i = 0; i < n; ++i) {
            const auto& col = def.columns[i];
            const int f = meta_.fields.indexOf(col.fieldName);
            // A full-record key is read by field position, a partial key by column position.
            const FieldValue& kv = columns < 0 ? key[static_cast<std::size_t>(f)] : key[i];
            int cmp = compareValues(meta_.fields[static_cast<std::size_t>(f)], r[static_cast<std::size_t>(f)], kv,
                                    col.caseInsensitive);
            // Only a descending column has its result reversed; the other columns keep theirs.
            if (col.descending)
                cmp = -cmp;
            if (cmp != 0)
                return cmp;
        }
        return 0;
    }

    // Whether index `index` compares field `field` without regard to case (never without an index).
    bool caseInsensitive(int index, int field) const
    {
        if (index < 0)
            return false;
        for (const auto& col : meta_.indexes[static_cast<std::size_t>(index)].columns)
            if (meta_.fields.indexOf(col.fieldName) == field)
                return col.caseInsensitive;
        return false;
    }

    // True when record `id` comes after the cursor's position in its order.
    bool after(const CursorState& c, std::int64_t id) const
    {
        if (c.activeIndex < 0)
            return id > c.rowId;
        const int cmp = compareKeys(c.activeIndex, records_.at(id), c.record, -1);
        // Records with equal keys are told apart by row id, so each record has exactly one place
        // in the order.
        return cmp > 0 || (cmp == 0 && id > c.rowId);
    }

    bool before(const CursorState& c, std::int64_t id) const
    {
        if (c.activeIndex < 0)
            return id < c.rowId;
        const int cmp = compareKeys(c.activeIndex, records_.at(id), c.record, -1);
        return cmp < 0 || (cmp == 0 && id < c.rowId);
    }

    void check(const RecordValues& r, std::optional<std::int64_t> self) const
    {
        struct Subject : ConstraintSubject {
            const MemoryTable& t;
            const RecordValues& r;
            std::optional<std::int64_t> self;
            Subject(const MemoryTable& t, const RecordValues& r, std::optional<std::int64_t> s)
                : t(t), r(r), self(s) {}
            bool isNull(const FieldDef& f) const override { return !r[static_cast<std::size_t>(t.meta_.fields.indexOf(f.name))]; }
            Variant value(const FieldDef& f) const override
            {
                return asVariant(f, r[static_cast<std::size_t>(t.meta_.fields.indexOf(f.name))]);
            }
            bool keyExists(const IndexDef& index) const override
            {
                // Any other record with an equal full key on the index counts as a duplicate; on
                // insert `self` is empty, so every stored record is compared.
                const int i = t.meta_.indexes.indexOf(index.name);
                for (const auto& [id, other] : t.records_)
                    if (id != self && t.compareKeys(i, other, r, -1) == 0)
                        return true;
                return false;
            }
        };
        checkConstraints(meta_, Subject(*this, r, self));
    }

    std::string name_;
    TableMetadata meta_;
    std::map<std::int64_t, RecordValues> records_;
    std::int64_t nextRowId_ = 1;
    std::vector<std::int64_t> lastAutoinc_;
    int cursors_ = 0;
    bool exclusive_ = false;
};

// The tables of one in-memory database file.
class MemoryDatabaseData {
public:
    explicit MemoryDatabaseData(DatabaseFileSettings s) : settings_(std::move(s)) {}

    DatabaseFileInfo info() const
    {
        DatabaseFileInfo i;
        i.readOnly = settings_.readOnly;
        i.multiUser = settings_.multiUser;
        i.maxConnections = settings_.maxConnections;
        i.pageSize = settings_.pageSize;
        i.pagesPerExtent = settings_.pagesPerExtent;
        i.cryptoAlgorithm = settings_.cryptoAlgorithm;
        i.needsRepair = needsRepair_;
        return i;
    }

    std::shared_ptr<TableStorage> openTable(std::string_view name)
    {
        // Lookups are made by the upper-cased name, while the pair's first member keeps the
        // spelling given at creation.
        const auto it = tables_.find(upperName(name));
        if (it == tables_.end())
            throw EngineError(errc::TableNotExists, "Table '%s' not exists.", name);
        return it->second.second;
    }

    void createTable(std::string_view name, std::span<const ClientFieldDef> fields,
                     std::span<const ClientIndexDef> indexes)
    {
        if (tables_.contains(upperName(name)))
            throw EngineError(errc::TableAlreadyExists, "Cannot create table. Table '%s' already exists", name);
        // The table takes the next id, and the fields, indexes and constraints built for it take
        // further ids from the same counter.
        const ObjectId tableId = ++nextObjectId_;
        auto meta = buildTableDefinitions(name, tableId, fields, indexes, [this] { return ++nextObjectId_; });
        tables_[upperName(name)] = {std::string(name), std::make_shared<MemoryTable>(std::string(name), std::move(meta))};
        order_.push_back(std::string(name));
    }

    void createTableLike(std::string_view name, const TableMetadata& source)
    {
        if (tables_.contains(upperName(name)))
            throw EngineError(errc::TableAlreadyExists, "Cannot create table. Table '%s' already exists", name);
        // The encode and decode round trip gives a separate copy of the source definitions; their
        // object ids are then replaced from this database's counter and the constraints resolved
        // against the new name and id.
        TableMetadata meta = TableMetadata::decode(source.encode());
        const ObjectId tableId = ++nextObjectId_;
        for (const auto& f : meta.fields)
            f->objectId = ++nextObjectId_;
        for (const auto& i : meta.indexes)
            i->objectId = ++nextObjectId_;
        for (const auto& c : meta.constraints)
            c->objectId = ++nextObjectId_;
        resolveConstraints(meta, name, tableId);
        tables_[upperName(name)] = {std::string(name), std::make_shared<MemoryTable>(std::string(name), std::move(meta))};
        order_.push_back(std::string(name));
    }

    std::vector<std::string> tableNames() const { return order_; }

    MemoryTable* find(std::string_view name)
    {
        const auto it = tables_.find(upperName(name));
        return it == tables_.end() ? nullptr : it->second.second.get();
    }

    MemoryTable& table(std::string_view name)
    {
        const auto it = tables_.find(upperName(name));
        if (it == tables_.end())
            throw EngineError(errc::TableNotExists, "Table '%s' not exists.", name);
        return *it->second.second;
    }

    void deleteTable(std::string_view name)
    {
        if (table(name).hasCursors())
            throw EngineError(errc::TableInUse, "Cannot delete table '%s'. Table is open by another dataset", name);
        // The listing holds the spelling stored at creation, so removal looks that up rather than
        // using the caller's spelling.
        const std::string stored = tables_.at(upperName(name)).first;
        tables_.erase(upperName(name));
        order_.erase(std::remove(order_.begin(), order_.end(), stored), order_.end());
    }

    void renameTable(std::string_view oldName, std::string_view newName)
    {
        MemoryTable& t = table(oldName);
        if (t.hasCursors())
            throw EngineError(errc::TableInUse, "Cannot rename table '%s'. Table is open by another dataset", oldName);
        // A rename that changes only the case of the name is allowed.
        if (upperName(oldName) != upperName(newName) && tables_.contains(upperName(newName)))
            throw EngineError(errc::TableAlreadyExists, "Cannot create table. Table '%s' already exists", newName);
        auto entry = tables_.at(upperName(oldName));
        tables_.erase(upperName(oldName));
        // The renamed table keeps its place in the listing order.
        std::replace(order_.begin(), order_.end(), entry.first, std::string(newName));
        entry.first = std::string(newName);
        entry.second->rename(std::string(newName));
        tables_[upperName(newName)] = entry;
    }

    ObjectId nextId() { return ++nextObjectId_; }

    // Marks the file as not closed correctly, for tests of the repair.
    void setNeedsRepair(bool v) { needsRepair_ = v; }
    bool needsRepair() const { return needsRepair_; }

private:
    DatabaseFileSettings settings_;
    bool needsRepair_ = false;
    std::map<std::string, std::pair<std::string, std::shared_ptr<MemoryTable>>> tables_;
    std::vector<std::string> order_;
    ObjectId nextObjectId_ = 0;
};

namespace {

class MemoryDatabase : public DatabaseStorage {
public:
    explicit MemoryDatabase(std::shared_ptr<MemoryDatabaseData> d) : d_(std::move(d)) {}
    ~MemoryDatabase() override
    {
        // A transaction still open when this object is destroyed is rolled back.
        if (saved_)
            rollback();
    }
    DatabaseFileInfo info() const override { return d_->info(); }
    std::shared_ptr<TableStorage> openTable(std::string_view name) override { return d_->openTable(name); }
    void createTable(std::string_view name, std::span<const ClientFieldDef> fields,
                     std::span<const ClientIndexDef> indexes) override
    {
        d_->createTable(name, fields, indexes);
    }
    void createTableLike(std::string_view name, const TableMetadata& meta) override
    {
        d_->createTableLike(name, meta);
    }
    std::vector<std::string> tableNames() override { return d_->tableNames(); }

    void emptyTable(std::string_view name) override { d_->table(name).clear(); }
    void deleteTable(std::string_view name) override { d_->deleteTable(name); }
    void renameTable(std::string_view oldName, std::string_view newName) override
    {
        d_->renameTable(oldName, newName);
    }

    void renameField(std::string_view table, std::string_view oldName, std::string_view newName) override
    {
        TableMetadata& meta = d_->table(table).definitions();
        FieldDef* f = meta.fields.find(oldName);
        if (!f)
            throw EngineError(errc::ConstraintFieldNotFound, "Field '%s' not found", oldName);
        // A new name that finds the field itself, such as a change of case, is allowed.
        if (const FieldDef* other = meta.fields.find(newName); other && other != f)
            throw EngineError(errc::DuplicateName, "Cannot rename field '%s'. Field '%s' already exists",
                              oldName, newName);
        const std::string previous = f->name;
        f->name = std::string(newName);
        // Index columns refer to fields by name and constraints by object id, so both are updated
        // to the new name.
        for (const auto& i : meta.indexes)
            for (auto& col : i->columns)
                if (namesEqual(col.fieldName, previous))
                    col.fieldName = f->name;
        for (const auto& c : meta.constraints) {
            if (c->target.id == f->objectId)
                c->target.name = f->name;
            if (auto* u = dynamic_cast<ConstraintDefUnique*>(c.get()))
                for (auto& col : u->columns)
                    if (col.id == f->objectId)
                        col.name = f->name;
        }
    }

    void addIndex(std::string_view table, const ClientIndexDef& index) override
    {
        TableMetadata& meta = d_->table(table).definitions();
        // The table's id is taken from its first constraint, or -1 when it has none.
        const ObjectId tableId = meta.constraints.empty() ? -1 : meta.constraints[0].table.id;
        if (meta.indexes.find(index.name))
            throw EngineError(errc::DuplicateName, "Duplicate field name %s", index.name);
        IndexDef& added = meta.indexes.add(std::make_unique<IndexDef>(buildIndexDefinition(index, meta.fields)));
        added.objectId = d_->nextId();
        // A unique or primary index also gets a unique constraint, with an id of its own.
        if (added.unique || added.primary)
            addIndexConstraint(meta, added, d_->nextId(), table, tableId);
    }

    void dropIndex(std::string_view table, std::string_view index) override
    {
        TableMetadata& meta = d_->table(table).definitions();
        const int position = meta.indexes.indexOf(index);
        if (position < 0)
            throw EngineError(errc::ConstraintIndexNotFound, "Index '%s' not found", index);
        const ObjectId id = meta.indexes[static_cast<std::size_t>(position)].objectId;
        // Only the first unique constraint that targets the index's id is removed, before the
        // index itself.
        for (std::size_t i = 0; i < meta.constraints.size(); ++i)
            if (dynamic_cast<const ConstraintDefUnique*>(&meta.constraints[i]) && meta.constraints[i].target.id == id) {
                meta.constraints.removeAt(i);
                break;
            }
        meta.indexes.removeAt(static_cast<std::size_t>(position));
    }

    bool inTransaction() const override { return saved_.has_value(); }

    void startTransaction() override
    {
        saved_.emplace();
        // Every table's records, row-id counter and autoinc counters are copied by name.
        for (const std::string& name : d_->tableNames())
            (*saved_)[name] = d_->table(name).contents();
    }

    void commit() override { saved_.reset(); }

    void rollback() override
    {
        // Tables made or renamed meanwhile keep what they hold, as on disk.
        for (auto& [name, contents] : *saved_)
            if (MemoryTable* t = d_->find(name))
                t->restore(std::move(contents));
        saved_.reset();
    }

private:
    std::shared_ptr<MemoryDatabaseData> d_;
    std::optional<std::map<std::string, MemoryTable::Contents>> saved_;
};

} // namespace

bool MemoryStorageProvider::fileExists(const std::string& fileName)
{
    return files_.contains(fileName);
}

std::unique_ptr<DatabaseStorage> MemoryStorageProvider::open(const DatabaseFileSettings& s)
{
    const auto it = files_.find(s.fileName);
    // A name never created cannot be opened; a created name can be opened any number of times,
    // each open getting its own MemoryDatabase over the shared data.
    if (it == files_.end())
        throw EngineError(30364, "Cannot open file:'%s' Error code: %d. ErrorMessage: %s", s.fileName, 2,
                          "No such file or directory");
    return std::make_unique<MemoryDatabase>(it->second);
}

void MemoryStorageProvider::create(const DatabaseFileSettings& s)
{
    // Creating under a name already in use replaces that name's data.
    files_[s.fileName] = std::make_shared<MemoryDatabaseData>(s);
}

void MemoryStorageProvider::remove(const std::string& fileName)
{
    files_.erase(fileName);
}

void MemoryStorageProvider::rename(const std::string& from, const std::string& to)
{
    const auto it = files_.find(from);
    // Renaming a name that does not exist does nothing, and data already under the target name is
    // replaced.
    if (it == files_.end())
        return;
    auto data = it->second;
    files_.erase(it);
    files_[to] = std::move(data);
}

void MemoryStorageProvider::markNotClosedCorrectly(const std::string& fileName)
{
    // at() throws for a name that was never created.
    files_.at(fileName)->setNeedsRepair(true);
}

} // namespace engine
