#pragma once

#include "engine/storage/table_metadata.h"
#include "engine/storage/variant.h"

namespace engine {

// The record being posted, as constraint checks see it.
class ConstraintSubject {
public:
    virtual ~ConstraintSubject() = default;
    virtual bool isNull(const FieldDef& f) const = 0;
    virtual Variant value(const FieldDef& f) const = 0;
    // True when another record already holds this record's key of `index` (the caller decides
    // when a search is needed: a non-empty table, and on update a changed key).
    virtual bool keyExists(const IndexDef& index) const = 0;
};

// Checks every constraint of `meta` in list order against `record`; the first failing one
// throws its violation ("Constraint '%s' violated. ...", "Primary Key constraint '%s'
// violated. Duplicate found.", "Constraint unique '%s' violated. Duplicate found.",
// "Field #%d not found").
void checkConstraints(const TableMetadata& meta, const ConstraintSubject& record);

} // namespace engine
