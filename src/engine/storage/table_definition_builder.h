#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <string_view>

#include "engine/storage/data_types.h"
#include "engine/storage/table_metadata.h"
#include "engine/storage/variant.h"

namespace engine {

// A field as the table access layer declares it for a new table.
struct ClientFieldDef {
    std::string name;
    FieldType type = FieldType::Unknown;
    std::int32_t size = 0;
    bool required = false;
    std::uint8_t blobCompressionAlgorithm = 0;
    std::uint8_t blobCompressionMode = 0;
    std::int32_t blobBlockSize = FieldDef::kDefaultBlobBlockSize;
    std::int64_t autoincIncrement = 1;
    std::int64_t autoincInitialValue = 0;
    std::int64_t autoincMinValue = 0;
    std::int64_t autoincMaxValue = std::numeric_limits<std::int64_t>::max();
    bool autoincCycled = false;
    Variant defaultValue;
    Variant minValue;   // NULL: no lower bound
    Variant maxValue;   // NULL: no upper bound
};

// An index as the table access layer declares it. Field lists are separated by ";" or ",";
// `maxIndexedSizes` is a ";"-separated list matching the fields by position.
struct ClientIndexDef {
    std::string name;
    std::string fields;
    bool unique = false;
    bool primary = false;
    bool descending = false;
    bool caseInsensitive = false;
    std::string descFields;
    std::string caseInsFields;
    std::string maxIndexedSizes;
};

// Draws the next id from the database's object-id counter.
using ObjectIdSource = std::function<ObjectId()>;

// Turns client definitions into the stored definitions of a new table: checks them, adds the
// not-null, check, unique and primary-key constraints they imply, draws one ObjectID per
// definition in list order and resolves the constraints. Throws the failures of table
// creation ("Missing field name. FieldNo=%d, table '%s'", "Duplicate field name %s", ...).
TableMetadata buildTableDefinitions(std::string_view tableName, ObjectId tableId,
                                    std::span<const ClientFieldDef> fields,
                                    std::span<const ClientIndexDef> indexes,
                                    const ObjectIdSource& nextObjectId);

// An index definition from its client form, its columns checked against `fields`. Throws
// "Invalid index name '%s'" and "Cannot find index field '%s'".
IndexDef buildIndexDefinition(const ClientIndexDef& index, const FieldDefs& fields);

// Fills in the ids of every constraint's references and names the table in them. Throws
// "Index '%s' not found" and "Field '%s' not found".
void resolveConstraints(TableMetadata& meta, std::string_view tableName, ObjectId tableId);

// Refuses duplicate names within each list: "Duplicate field name %s".
void checkUniqueNames(const TableMetadata& meta);

// The name of a unique ("C_Unique") or primary-key ("C_PK") constraint for `index`:
// the prefix, then "$" and the field name of each column.
std::string indexConstraintName(const IndexDef& index);

// Adds the unique or primary-key constraint of `index` (which must be one) with ObjectID `id`
// to `meta` and resolves its references to table `tableName`.
void addIndexConstraint(TableMetadata& meta, const IndexDef& index, ObjectId id,
                        std::string_view tableName, ObjectId tableId);

} // namespace engine
