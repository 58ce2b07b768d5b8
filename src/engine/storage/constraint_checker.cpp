/*
 * Enforces a table's constraints against one record before it is posted. checkConstraints walks
 * the constraint list and sends each entry on by its class. Unique and primary-key definitions go
 * to checkKey, which finds the target index and asks the record whether its key already exists.
 * Not-null and check definitions go to checkField, which finds the target field and tests its
 * value. Every lookup and duplicate search goes through TableMetadata and the ConstraintSubject
 * interface, and nothing is kept between calls.
 */
#include "engine/storage/constraint_checker.h"

#include "engine/core/engine_error.h"
#include "engine/storage/storage_error_codes.h"

namespace engine {

namespace {

void checkKey(const ConstraintDefUnique& c, const TableMetadata& meta, const ConstraintSubject& record)
{
    // The index is looked up by id first, and by name only when the id finds nothing, so a
    // definition whose id no longer matches still resolves through its name.
    const IndexDef* index = meta.indexes.findById(c.target.id);
    if (!index)
        index = meta.indexes.find(c.target.name);
    if (!index)
        throw EngineError(errc::ConstraintIndexNotFound, "Index '%s' not found", c.target.name);
    if (c.type() == ConstraintType::PrimaryKey) {
        bool allNull = true;
        std::string names;
        for (const auto& col : c.columns) {
            const FieldDef* f = meta.fields.findById(col.id);
            if (!f)
                f = meta.fields.find(col.name);
            // A key column whose field cannot be found counts as NULL. The message lists every key
            // column joined by commas, so columns A and B give 'A,B'.
            if (f && !record.isNull(*f))
                allNull = false;
            names += (names.empty() ? "" : ",") + col.name;
        }
        if (allNull)
            throw EngineError(errc::ConstraintNullViolated,
                              "Constraint '%s' violated. Value in field '%s' cannot be null", c.name,
                              names);
        if (record.keyExists(*index))
            throw EngineError(errc::PrimaryKeyDuplicate,
                              "Primary Key constraint '%s' violated. Duplicate found.", c.name);
        return;
    }
    // Unique keys are only checked for duplicates; NULL key values are not refused here.
    if (record.keyExists(*index))
        throw EngineError(errc::UniqueDuplicate, "Constraint unique '%s' violated. Duplicate found.",
                          c.name);
}

void checkField(const ConstraintDefNotNull& c, const TableMetadata& meta, const ConstraintSubject& record)
{
    const FieldDef* f = meta.fields.findById(c.target.id);
    if (!f)
        throw EngineError(errc::ConstraintFieldMissing, "Field #%d not found", c.target.id);
    if (c.type() == ConstraintType::NotNull) {
        if (record.isNull(*f))
            throw EngineError(errc::ConstraintNullViolated,
                              "Constraint '%s' violated. Value in field '%s' cannot be null", c.name,
                              f->name);
        return;
    }
    // Check constraints return early on NULL, so a NULL value passes both bounds.
    if (record.isNull(*f))
        return;
    const auto& check = static_cast<const ConstraintDefCheck&>(c);
    const Variant v = record.value(*f);
    if (!check.minimum.isNull()) {
        // compare gives no result when the two values cannot be compared, and the bound is then
        // not enforced.
        const auto o = v.compare(check.minimum);
        if (o && *o < 0)
            throw EngineError(errc::CheckBelowMinimum,
                              "Constraint '%s' violated. Value in field '%s' cannot be lower than '%s'",
                              c.name, f->name, check.minimum.toText());
    }
    if (!check.maximum.isNull()) {
        const auto o = v.compare(check.maximum);
        if (o && *o > 0)
            throw EngineError(errc::CheckAboveMaximum,
                              "Constraint '%s' violated. Value in field '%s' cannot be greater than '%s'",
                              c.name, f->name, check.maximum.toText());
    }
}

} // namespace

void checkConstraints(const TableMetadata& meta, const ConstraintSubject& record)
{
    for (const auto& c : meta.constraints) {
        // ConstraintDefPrimary derives from ConstraintDefUnique, so primary keys take this branch
        // too. Every other definition is handled as the not-null family, of which
        // ConstraintDefCheck is a subclass.
        if (const auto* u = dynamic_cast<const ConstraintDefUnique*>(c.get()))
            checkKey(*u, meta, record);
        else
            checkField(static_cast<const ConstraintDefNotNull&>(*c), meta, record);
    }
}

} // namespace engine
