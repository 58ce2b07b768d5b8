#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/byte_stream.h"
#include "engine/storage/meta_object_defs.h"
#include "engine/storage/variant.h"

namespace engine {

// Constraint type codes as stored; 1 and codes above 4 are refused.
enum class ConstraintType : std::uint8_t { PrimaryKey = 0, Unique = 2, NotNull = 3, Check = 4 };

// A (name, id) reference from a constraint to another definition.
struct ObjectRef {
    std::string name;
    ObjectId id = -1;
};

// A stored constraint. Every constraint carries three references: the first is kept as
// stored, the second names the table, the third is the target (the field of a not-null or
// check constraint, the index of a unique or primary-key constraint).
class ConstraintDef : public MetaObjectDef {
public:
    virtual ~ConstraintDef() = default;
    virtual ConstraintType type() const = 0;

    // Stored form after the type byte and the definition header.
    virtual void writeBody(ByteWriter& w) const = 0;
    // Reads a definition of `type` (header and body). Throws "Unknown Constraint Type: '%d'"
    // (also for type 1, which the engine does not support).
    static std::unique_ptr<ConstraintDef> read(std::uint8_t type, ByteReader& r);

    ObjectRef first;
    ObjectRef table;
    ObjectRef target;

protected:
    virtual void readBody(ByteReader& r) = 0;
};

// The field must not be NULL. References use one-byte length prefixes.
class ConstraintDefNotNull : public ConstraintDef {
public:
    ConstraintType type() const override { return ConstraintType::NotNull; }
    void writeBody(ByteWriter& w) const override;

protected:
    void readBody(ByteReader& r) override;
};

// The field's value must lie within [minimum, maximum]; a NULL bound is no bound.
class ConstraintDefCheck : public ConstraintDefNotNull {
public:
    ConstraintType type() const override { return ConstraintType::Check; }
    void writeBody(ByteWriter& w) const override;

    Variant minimum;
    Variant maximum;

protected:
    void readBody(ByteReader& r) override;
};

// The key of the target index must be unique. References use four-byte length prefixes;
// the key columns follow as (field id, field name).
class ConstraintDefUnique : public ConstraintDef {
public:
    ConstraintType type() const override { return ConstraintType::Unique; }
    void writeBody(ByteWriter& w) const override;

    std::vector<ObjectRef> columns;

protected:
    void readBody(ByteReader& r) override;
};

// A unique key whose columns must not all be NULL.
class ConstraintDefPrimary : public ConstraintDefUnique {
public:
    ConstraintType type() const override { return ConstraintType::PrimaryKey; }
};

using ConstraintDefs = MetaObjectDefs<ConstraintDef>;

} // namespace engine
