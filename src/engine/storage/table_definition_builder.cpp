/*
 * Turns the client's field and index declarations into a new table's stored definitions. Fields
 * are checked and copied first. Each field's required flag and bounds then become not-null and
 * check constraints, each index is built against the finished field list, and each unique or
 * primary index gets a matching constraint. Names are checked for duplicates before any ObjectID
 * is drawn. Ids go to fields, then indexes, then constraints, and resolveConstraints runs last
 * because it copies those ids into the constraints' references.
 */
#include "engine/storage/table_definition_builder.h"

#include <charconv>
#include <random>
#include <vector>

#include "engine/core/engine_error.h"
#include "engine/core/name_compare.h"
#include "engine/storage/storage_error_codes.h"

namespace engine {

namespace {

// Strips only spaces and tabs from both ends; a string holding nothing else gives an empty string.
std::string trim(std::string_view s)
{
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos)
        return {};
    const auto e = s.find_last_not_of(" \t");
    return std::string(s.substr(b, e - b + 1));
}

// Splits at any character of `separators`, trims each piece and drops the empty ones, so "A; ;B,"
// gives {"A","B"}. When no separator remains, end is npos and substr takes the rest of the text.
std::vector<std::string> splitList(std::string_view s, std::string_view separators)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= s.size()) {
        const auto end = s.find_first_of(separators, start);
        const std::string item = trim(s.substr(start, end - start));
        if (!item.empty())
            out.push_back(item);
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return out;
}

bool listed(const std::vector<std::string>& list, std::string_view name)
{
    for (const auto& n : list)
        if (namesEqual(n, name))
            return true;
    return false;
}

// The BLOB settings are copied only for BLOB types, and a block size of zero or less becomes
// kDefaultBlobBlockSize.
FieldDef fieldFromClient(const ClientFieldDef& c)
{
    FieldDef f;
    f.name = c.name;
    f.setType(dataTypeFromFieldType(c.type), c.size);
    if (f.isBlob()) {
        f.blobCompressionAlgorithm = c.blobCompressionAlgorithm;
        f.blobCompressionMode = c.blobCompressionMode;
        f.blobBlockSize = c.blobBlockSize > 0 ? c.blobBlockSize : FieldDef::kDefaultBlobBlockSize;
    }
    f.autoincIncrement = c.autoincIncrement;
    f.autoincInitialValue = c.autoincInitialValue;
    f.autoincMinValue = c.autoincMinValue;
    f.autoincMaxValue = c.autoincMaxValue;
    f.autoincCycled = c.autoincCycled;
    f.defaultValue = c.defaultValue;
    return f;
}

// Refuses a declaration before it is converted; fieldNo is 1-based in the message.
void checkClientField(const ClientFieldDef& c, std::size_t fieldNo, std::string_view table)
{
    if (c.name.empty())
        throw EngineError(errc::MissingFieldName, "Missing field name. FieldNo=%d, table '%s'",
                          fieldNo, table);
    const DataType d = dataTypeFromFieldType(c.type);
    if (needsSize(d) && c.size <= 0)
        throw EngineError(errc::InvalidFieldSize, "Cannot create table '%s' with field: %s %s(%d)",
                          table, c.name, baseTypeName(baseTypeOf(d)), c.size);
    if (d >= 31 && d <= 35 && c.blobCompressionAlgorithm != 0 &&
        (c.blobCompressionMode == 0 || c.blobCompressionMode > 9))
        throw EngineError(errc::InvalidBlobCompressionMode,
                          "Invalid BlobCompressionMode (must be in 1..9 range) for blob field '%s'. "
                          "Cannot create table '%s'",
                          c.name, table);
}

} // namespace

// Each column's direction and case rule come from the per-column lists when those are given, else
// from the index-wide flag. With fields "A;B", descFields "B" and descending true, A is ascending
// and B descending.
IndexDef buildIndexDefinition(const ClientIndexDef& c, const FieldDefs& fields)
{
    if (trim(c.name).empty())
        throw EngineError(errc::InvalidIndexName, "Invalid index name '%s'", c.name);
    IndexDef d;
    d.name = c.name;
    d.unique = c.unique;
    d.primary = c.primary;
    const auto desc = splitList(c.descFields, ";,");
    const auto caseIns = splitList(c.caseInsFields, ";,");
    const auto sizes = splitList(c.maxIndexedSizes, ";");
    const auto names = splitList(c.fields, ";,");
    for (std::size_t i = 0; i < names.size(); ++i) {
        const FieldDef* f = fields.find(names[i]);
        if (!f)
            throw EngineError(errc::IndexFieldNotFound, "Cannot find index field '%s'", names[i]);
        IndexColumn col;
        col.fieldName = f->name;
        col.descending = desc.empty() ? c.descending : listed(desc, names[i]);
        col.caseInsensitive = caseIns.empty() ? c.caseInsensitive : listed(caseIns, names[i]);
        // Sizes match columns by position and are split only at ";". An entry that does not parse
        // leaves the column's initial size. A size of zero or less, or one on a type that takes
        // none, falls back to kDefaultMaxIndexedSize.
        if (i < sizes.size()) {
            int v = 0;
            const auto& s = sizes[i];
            if (std::from_chars(s.data(), s.data() + s.size(), v).ec == std::errc())
                col.maxIndexedSize = v;
        }
        if (!acceptsMaxIndexedSize(f->dataType) || col.maxIndexedSize <= 0)
            col.maxIndexedSize = IndexColumn::kDefaultMaxIndexedSize;
        d.columns.push_back(std::move(col));
    }
    return d;
}

namespace {

// A generated constraint name: the base when free, else the base plus random numbers.
std::string freeConstraintName(const ConstraintDefs& existing, const std::string& base)
{
    // Tries the base first, then the base with a random number from 0 to 65534 appended, until the
    // name is free. The generator is seeded afresh on every call.
    std::string name = base;
    std::mt19937 rng(std::random_device{}());
    std::uniform_int_distribution<int> pick(0, 65534);
    while (existing.find(name))
        name = base + std::to_string(pick(rng));
    return name;
}

// Compares every pair once and throws at the first name that repeats an earlier one.
template <class Defs>
void checkUniqueIn(const Defs& defs)
{
    for (std::size_t i = 0; i < defs.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (namesEqual(defs[i].name, defs[j].name))
                throw EngineError(errc::DuplicateName, "Duplicate field name %s", defs[i].name);
}

} // namespace

// A primary index on ID and Name gives "C_PK$ID$Name".
std::string indexConstraintName(const IndexDef& index)
{
    std::string name = index.primary ? "C_PK" : "C_Unique";
    for (const auto& c : index.columns)
        name += "$" + c.fieldName;
    return name;
}

// The index must already be in meta.indexes, because resolveConstraints looks the target up there
// by name and throws otherwise. That resolve also fills the -1 column ids and rewrites the table
// reference of every constraint in `meta`.
void addIndexConstraint(TableMetadata& meta, const IndexDef& index, ObjectId id,
                        std::string_view tableName, ObjectId tableId)
{
    std::unique_ptr<ConstraintDefUnique> u;
    if (index.primary)
        u = std::make_unique<ConstraintDefPrimary>();
    else
        u = std::make_unique<ConstraintDefUnique>();
    u->name = indexConstraintName(index);
    u->objectId = id;
    u->target = ObjectRef{index.name, index.objectId};
    for (const auto& col : index.columns)
        u->columns.push_back(ObjectRef{col.fieldName, -1});
    meta.constraints.add(std::move(u));
    resolveConstraints(meta, tableName, tableId);
}

void checkUniqueNames(const TableMetadata& meta)
{
    checkUniqueIn(meta.fields);
    checkUniqueIn(meta.indexes);
    checkUniqueIn(meta.constraints);
}

TableMetadata buildTableDefinitions(std::string_view tableName, ObjectId tableId,
                                    std::span<const ClientFieldDef> fields,
                                    std::span<const ClientIndexDef> indexes,
                                    const ObjectIdSource& nextObjectId)
{
    if (fields.empty())
        throw EngineError(errc::NoFields, "Error creating table - no fields were specified");
    TableMetadata meta;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        checkClientField(fields[i], i + 1, tableName);
        meta.fields.add(std::make_unique<FieldDef>(fieldFromClient(fields[i])));
    }
    // A check constraint is made when either bound is non-NULL, so a one-sided bound is kept.
    for (const auto& c : fields) {
        if (c.required) {
            auto nn = std::make_unique<ConstraintDefNotNull>();
            nn->name = freeConstraintName(meta.constraints,
                                          "$C_NotNull$" + std::string(tableName) + "$" + c.name);
            nn->target.name = c.name;
            meta.constraints.add(std::move(nn));
        }
        if (!c.minValue.isNull() || !c.maxValue.isNull()) {
            auto ck = std::make_unique<ConstraintDefCheck>();
            ck->name = freeConstraintName(meta.constraints,
                                          "$C_Check$" + std::string(tableName) + "$" + c.name);
            ck->target.name = c.name;
            ck->minimum = c.minValue;
            ck->maximum = c.maxValue;
            meta.constraints.add(std::move(ck));
        }
    }
    for (const auto& c : indexes)
        meta.indexes.add(std::make_unique<IndexDef>(buildIndexDefinition(c, meta.fields)));
    for (const auto& index : meta.indexes) {
        if (!index->unique && !index->primary)
            continue;
        std::unique_ptr<ConstraintDefUnique> u;
        if (index->primary)
            u = std::make_unique<ConstraintDefPrimary>();
        else
            u = std::make_unique<ConstraintDefUnique>();
        u->name = indexConstraintName(*index);
        u->target.name = index->name;
        for (const auto& col : index->columns)
            u->columns.push_back(ObjectRef{col.fieldName, -1});
        meta.constraints.add(std::move(u));
    }
    // Runs before any id is drawn, so a duplicate name fails without taking ids from the counter.
    checkUniqueNames(meta);
    for (const auto& f : meta.fields)
        f->objectId = nextObjectId();
    for (const auto& i : meta.indexes)
        i->objectId = nextObjectId();
    for (const auto& c : meta.constraints)
        c->objectId = nextObjectId();
    resolveConstraints(meta, tableName, tableId);
    return meta;
}

// Primary-key constraints are built as ConstraintDefPrimary behind a ConstraintDefUnique pointer,
// so they take the index branch. There the target resolves as an index and each column as a field;
// every other kind resolves its target as a field. A name not found throws, leaving the earlier
// constraints already updated.
void resolveConstraints(TableMetadata& meta, std::string_view tableName, ObjectId tableId)
{
    for (const auto& c : meta.constraints) {
        c->table = ObjectRef{std::string(tableName), tableId};
        if (auto* u = dynamic_cast<ConstraintDefUnique*>(c.get())) {
            const IndexDef* index = meta.indexes.find(u->target.name);
            if (!index)
                throw EngineError(errc::ConstraintIndexNotFound, "Index '%s' not found", u->target.name);
            u->target.id = index->objectId;
            for (auto& col : u->columns) {
                const FieldDef* f = meta.fields.find(col.name);
                if (!f)
                    throw EngineError(errc::ConstraintFieldNotFound, "Field '%s' not found", col.name);
                col.id = f->objectId;
            }
        } else {
            const FieldDef* f = meta.fields.find(c->target.name);
            if (!f)
                throw EngineError(errc::ConstraintFieldNotFound, "Field '%s' not found", c->target.name);
            c->target.id = f->objectId;
        }
    }
}

} // namespace engine
