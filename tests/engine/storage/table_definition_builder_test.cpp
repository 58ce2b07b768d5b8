/*
 * Tests buildTableDefinitions, which turns client field and index descriptions into TableMetadata
 * and takes one id per definition from the given callback. It also tests the code that works on
 * that metadata: the error text for bad definitions, the generated constraint names, the autoinc
 * counter rules, and the order in which checkConstraints reports a failing record.
 */
#include "engine/storage/table_definition_builder.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "engine/core/engine_error.h"
#include "engine/storage/autoinc.h"
#include "engine/storage/constraint_checker.h"

using namespace engine;

namespace {

// Returns the message of the EngineError the build throws, or "no failure" if it throws none; ids
// come from a local counter.
std::string failureOf(std::vector<ClientFieldDef> fields, std::vector<ClientIndexDef> indexes = {})
{
    ObjectId next = 1;
    try {
        buildTableDefinitions("t", 1, fields, indexes, [&] { return next++; });
    } catch (const EngineError& e) {
        return e.what();
    }
    return "no failure";
}

std::string textBefore(const std::string& s)
{
    // Drops the native error suffix so only the message is compared. With no suffix, find gives
    // npos and the whole text is kept.
    return s.substr(0, s.find(" - Native error"));
}

} // namespace

TEST(TableDefinitionBuilder, RefusesBadDefinitions)
{
    struct Case {
        std::vector<ClientFieldDef> fields;
        std::vector<ClientIndexDef> indexes;
        std::string message;
    };
    // Field numbers in messages count from 1. Field names clash regardless of case ("A" and "a"),
    // and index names are checked the same way, with the same message. The compression mode must
    // lie in 1 to 9 only when an algorithm is set.
    const std::vector<Case> cases = {
        {{}, {}, "Error creating table - no fields were specified"},
        {{{.name = "A", .type = FieldType::Integer}, {.name = "", .type = FieldType::Integer}}, {},
         "Missing field name. FieldNo=2, table 't'"},
        {{{.name = "W", .type = FieldType::String, .size = 0}}, {},
         "Cannot create table 't' with field: W STRING(0)"},
        {{{.name = "B", .type = FieldType::Blob, .blobCompressionAlgorithm = 2, .blobCompressionMode = 0}},
         {},
         "Invalid BlobCompressionMode (must be in 1..9 range) for blob field 'B'. Cannot create table 't'"},
        {{{.name = "B", .type = FieldType::Memo, .blobCompressionAlgorithm = 1, .blobCompressionMode = 10}},
         {},
         "Invalid BlobCompressionMode (must be in 1..9 range) for blob field 'B'. Cannot create table 't'"},
        {{{.name = "A", .type = FieldType::Integer}, {.name = "a", .type = FieldType::Integer}}, {},
         "Duplicate field name a"},
        {{{.name = "A", .type = FieldType::Integer}}, {{.name = "I", .fields = "A;B"}},
         "Cannot find index field 'B'"},
        {{{.name = "A", .type = FieldType::Integer}}, {{.name = "", .fields = "A"}},
         "Invalid index name ''"},
        {{{.name = "A", .type = FieldType::Integer}}, {{.name = "I", .fields = "A"}, {.name = "i", .fields = "A"}},
         "Duplicate field name i"},
        {{{.name = "A", .type = FieldType::Cursor}}, {}, "Unknown DataType: '22'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(textBefore(failureOf(c.fields, c.indexes)), c.message);
    // A blob without compression may have any mode; a block size of 0 becomes the default.
    EXPECT_EQ(failureOf({{.name = "B", .type = FieldType::Blob, .blobCompressionMode = 0, .blobBlockSize = 0}}),
              "no failure");
}

TEST(TableDefinitionBuilder, GeneratedNamesAvoidTakenOnes)
{
    ObjectId next = 1;
    const ClientFieldDef fields[] = {{.name = "A", .type = FieldType::Integer, .required = true}};
    TableMetadata m = buildTableDefinitions("t", 1, fields, {}, [&] { return next++; });
    // A required field gets a not-null constraint named from the table and the field.
    EXPECT_EQ(m.constraints[0].name, "$C_NotNull$t$A");
    // A second not-null constraint on the same field gets a random suffix.
    const ClientFieldDef twice[] = {{.name = "A", .type = FieldType::Integer, .required = true,
                                     .minValue = Variant::ofInt(7, 0)}};
    m = buildTableDefinitions("t", 1, twice, {}, [&] { return next++; });
    // With both required and a minimum on A, the not-null constraint comes first and the check
    // constraint second.
    EXPECT_EQ(m.constraints[1].name, "$C_Check$t$A");
}

TEST(Autoinc, StopsOrWrapsAtTheMaximum)
{
    FieldDef f;
    f.name = "Id";
    f.autoincMaxValue = 3;
    f.autoincMinValue = 1;
    std::int64_t last = 0;
    // Counting from last = 0, the values run 1, 2, 3 and last follows each one.
    for (std::int64_t expected : {1, 2, 3})
        EXPECT_EQ(nextAutoincValue(f, last), expected);
    // At the maximum without cycling, the call throws and leaves last at 3. With autoincCycled set
    // it wraps to the minimum, 1.
    EXPECT_THROW(nextAutoincValue(f, last), EngineError);
    EXPECT_EQ(last, 3);
    f.autoincCycled = true;
    EXPECT_EQ(nextAutoincValue(f, last), 1);

    f.autoincIncrement = 0;   // treated as 1
    f.autoincMaxValue = 0;    // no limit
    last = 41;
    EXPECT_EQ(nextAutoincValue(f, last), 42);
    // A given value only raises last: 40 is below 42 and is ignored, while 100 is taken.
    noteGivenAutoincValue(40, last);
    EXPECT_EQ(last, 42);
    noteGivenAutoincValue(100, last);
    EXPECT_EQ(last, 100);
}

namespace {

// A record of fields given as Variants (missing = NULL) and a set of indexes whose key exists.
class FakeRecord : public ConstraintSubject {
public:
    std::map<std::string, Variant> values;
    std::set<std::string> duplicateIndexes;

    // A field missing from values reads as a default Variant, which is NULL, so isNull follows
    // from value.
    bool isNull(const FieldDef& f) const override { return value(f).isNull(); }
    Variant value(const FieldDef& f) const override
    {
        const auto it = values.find(f.name);
        return it == values.end() ? Variant() : it->second;
    }
    // An index counts as already holding the key only when its name is in duplicateIndexes.
    bool keyExists(const IndexDef& i) const override { return duplicateIndexes.contains(i.name); }
};

} // namespace

TEST(ConstraintChecker, FirstFailingConstraintInListOrder)
{
    ObjectId next = 1;
    const ClientFieldDef fields[] = {
        {.name = "Id", .type = FieldType::Integer, .required = true},
        {.name = "Level", .type = FieldType::Integer, .minValue = Variant::ofInt(7, 1),
         .maxValue = Variant::ofInt(7, 5)},
        {.name = "Word", .type = FieldType::String, .size = 20},
    };
    const ClientIndexDef indexes[] = {{.name = "ByWord", .fields = "Word", .unique = true},
                                      {.name = "Key", .fields = "Id;Level", .primary = true}};
    const TableMetadata m = buildTableDefinitions("t", 1, fields, indexes, [&] { return next++; });

    struct Case {
        std::map<std::string, Variant> values;
        std::set<std::string> duplicates;
        std::string message;
    };
    // An empty record fails on Id's not-null constraint before anything else. A missing Level
    // passes its min/max check, as the fifth row shows by getting the unique error. With both
    // indexes duplicated, the unique constraint on ByWord is named before the primary key,
    // matching list order.
    const std::vector<Case> cases = {
        {{{"Id", Variant::ofInt(7, 1)}, {"Level", Variant::ofInt(7, 3)}}, {}, "ok"},
        {{}, {}, "Constraint '$C_NotNull$t$Id' violated. Value in field 'Id' cannot be null"},
        {{{"Id", Variant::ofInt(7, 1)}, {"Level", Variant::ofInt(7, 0)}}, {},
         "Constraint '$C_Check$t$Level' violated. Value in field 'Level' cannot be lower than '1'"},
        {{{"Id", Variant::ofInt(7, 1)}, {"Level", Variant::ofInt(7, 9)}}, {},
         "Constraint '$C_Check$t$Level' violated. Value in field 'Level' cannot be greater than '5'"},
        {{{"Id", Variant::ofInt(7, 1)}}, {"ByWord", "Key"},
         "Constraint unique 'C_Unique$Word' violated. Duplicate found."},
        {{{"Id", Variant::ofInt(7, 1)}}, {"Key"}, "Primary Key constraint 'C_PK$Id$Level' violated. Duplicate found."},
    };
    for (const auto& c : cases) {
        FakeRecord r;
        r.values = c.values;
        r.duplicateIndexes = c.duplicates;
        std::string got = "ok";
        try {
            // checkConstraints throws at the first failing constraint, so each row sees exactly
            // one message.
            checkConstraints(m, r);
        } catch (const EngineError& e) {
            got = textBefore(e.what());
        }
        EXPECT_EQ(got, c.message);
    }
}
