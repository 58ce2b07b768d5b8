/*
 * Tests the TableMetadata and TableHeader codecs, and the definitions buildTableDefinitions makes
 * for the dictionary schema: types, sizes, index defaults, the generated unique constraint and the
 * order of ids. Encoding is checked byte for byte on a single field, then as a round trip over
 * every kind of definition. decode must throw an EngineError on cut or damaged input.
 */
#include "engine/storage/table_metadata.h"

#include <gtest/gtest.h>

#include "engine/core/engine_error.h"
#include "engine/storage/table_definition_builder.h"
#include "engine/storage/table_header.h"

using namespace engine;

namespace {

// The word-table schema with its unique index "Word" on "Word".
TableMetadata dictionarySchema(ObjectId firstId = 10)
{
    // Ids start at firstId and go up by one per definition.
    ObjectId next = firstId;
    const ClientFieldDef fields[] = {
        {.name = "Word", .type = FieldType::String, .size = 240},
        {.name = "Transl", .type = FieldType::FmtMemo},
    };
    const ClientIndexDef indexes[] = {{.name = "Word", .fields = "Word", .unique = true}};
    return buildTableDefinitions("dictionary", 9, fields, indexes, [&] { return next++; });
}

std::vector<std::byte> bytesOf(std::initializer_list<int> v)
{
    // Each int is taken as one byte, so expected encodings can be written as plain lists.
    std::vector<std::byte> out;
    for (int b : v)
        out.push_back(static_cast<std::byte>(b));
    return out;
}

} // namespace

TEST(TableMetadata, DictionarySchemaDefinitions)
{
    const TableMetadata m = dictionarySchema();
    ASSERT_EQ(m.fields.size(), 2u);
    const FieldDef& word = m.fields[0];
    EXPECT_EQ(word.baseType, 3);
    EXPECT_EQ(word.dataType, 2);
    // A string field of size 240 takes 241 bytes in memory and on disk.
    EXPECT_EQ(word.memorySize(), 241);
    EXPECT_EQ(word.diskSize(), 241);
    const FieldDef& transl = m.fields[1];
    EXPECT_EQ(transl.baseType, 19);
    EXPECT_EQ(transl.dataType, 34);
    EXPECT_EQ(transl.memorySize(), 10);
    // The memo takes 10 bytes in memory but 6 on disk, the same split RecordLayout uses for blob
    // fields.
    EXPECT_EQ(transl.diskSize(), 6);
    EXPECT_EQ(transl.blobCompressionAlgorithm, 0);
    // No block size was given, so this is the value the builder fills in.
    EXPECT_EQ(transl.blobBlockSize, 102400);

    ASSERT_EQ(m.indexes.size(), 1u);
    const IndexDef& index = m.indexes[0];
    EXPECT_TRUE(index.unique);
    EXPECT_FALSE(index.primary);
    ASSERT_EQ(index.columns.size(), 1u);
    EXPECT_EQ(index.columns[0].fieldName, "Word");
    EXPECT_FALSE(index.columns[0].descending);
    EXPECT_FALSE(index.columns[0].caseInsensitive);
    // The index caps the indexed part of the 240-character column at 20 without being asked to.
    EXPECT_EQ(index.columns[0].maxIndexedSize, 20);

    ASSERT_EQ(m.constraints.size(), 1u);
    const ConstraintDef& c = m.constraints[0];
    EXPECT_EQ(c.type(), ConstraintType::Unique);
    // A unique index yields a unique constraint named from its field, pointing at the index by
    // name and by id.
    EXPECT_EQ(c.name, "C_Unique$Word");
    EXPECT_EQ(c.target.name, "Word");
    EXPECT_EQ(c.target.id, index.objectId);
    EXPECT_EQ(c.table.name, "dictionary");
    // One id per definition, in list order: fields, indexes, constraints.
    EXPECT_EQ(word.objectId, 10);
    EXPECT_EQ(transl.objectId, 11);
    EXPECT_EQ(index.objectId, 12);
    EXPECT_EQ(c.objectId, 13);
}

TEST(TableMetadata, StoredBytesOfTheWordField)
{
    TableMetadata m;
    auto f = std::make_unique<FieldDef>();
    f->name = "Word";
    f->objectId = 10;
    f->setType(2, 240);
    m.fields.add(std::move(f));
    const auto bytes = m.encode();
    // Count, header ("Word", id 10), BaseType 3, DataType 2, Size 240, 4 autoinc int64s,
    // Cycled 0, NULL default 0x00 0xFF; then empty index and constraint lists and two roots.
    std::vector<std::byte> expected = bytesOf({1, 0, 0, 0, 4, 'W', 'o', 'r', 'd', 10, 0, 0, 0, 3, 2,
                                               240, 0, 0, 0});
    // Each autoinc value is written as 8 little-endian bytes, low byte first.
    for (auto v : {1LL, 0LL, 0LL, 0x7FFFFFFFFFFFFFFFLL})
        for (int i = 0; i < 8; ++i)
            expected.push_back(static_cast<std::byte>((v >> (8 * i)) & 0xFF));
    // The two list counts take 4 zero bytes each, and each root is 4 bytes with every bit set.
    for (int b : {0, 0x00, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})
        expected.push_back(static_cast<std::byte>(b));
    EXPECT_EQ(bytes, expected);
}

TEST(TableMetadata, RoundTripsEveryKindOfDefinition)
{
    ObjectId next = 1;
    const ClientFieldDef fields[] = {
        {.name = "Id", .type = FieldType::AutoInc, .required = true},
        {.name = "Word", .type = FieldType::String, .size = 40},
        {.name = "Picture", .type = FieldType::Blob, .blobCompressionAlgorithm = 1,
         .blobCompressionMode = 6, .blobBlockSize = 65536},
        {.name = "Level", .type = FieldType::Integer, .minValue = Variant::ofInt(7, 1),
         .maxValue = Variant::ofInt(7, 5)},
    };
    const ClientIndexDef indexes[] = {
        {.name = "Key", .fields = "Id", .primary = true},
        {.name = "ByWord", .fields = "Word;Level", .descending = true, .caseInsFields = "Word",
         .maxIndexedSizes = "30;7"},
    };
    TableMetadata m = buildTableDefinitions("words", 100, fields, indexes, [&] { return next++; });
    m.recordPageIndexRoot = 7;
    m.blobPageIndexRoot = 8;
    auto temp = std::make_unique<IndexDef>();
    temp->name = "TEMPORARY_INDEX_1";
    temp->temporary = true;
    m.indexes.add(std::move(temp));

    const auto bytes = m.encode();
    const TableMetadata back = TableMetadata::decode(bytes);
    // Encoding what decode produced must give the same bytes. The temporary index is dropped on
    // encode, so two indexes come back.
    EXPECT_EQ(back.encode(), bytes);
    EXPECT_EQ(back.indexes.size(), 2u) << "temporary indexes are not stored";
    EXPECT_EQ(back.fields[2].blobBlockSize, 65536);
    // caseInsFields marks only Word, and descending covers both columns. Level keeps 20 although
    // "7" was given, as it is not a string column.
    EXPECT_EQ(back.indexes[1].columns[0].maxIndexedSize, 30);
    EXPECT_TRUE(back.indexes[1].columns[0].caseInsensitive);
    EXPECT_FALSE(back.indexes[1].columns[1].caseInsensitive);
    EXPECT_TRUE(back.indexes[1].columns[1].descending);
    EXPECT_EQ(back.indexes[1].columns[1].maxIndexedSize, 20) << "not a string column";
    ASSERT_EQ(back.constraints.size(), 3u);
    // Constraints come back in build order: not-null on Id, check on Level, then the primary key.
    // The primary index gets no separate unique constraint, so there are three.
    EXPECT_EQ(back.constraints[0].name, "$C_NotNull$words$Id");
    EXPECT_EQ(back.constraints[1].name, "$C_Check$words$Level");
    EXPECT_EQ(back.constraints[2].name, "C_PK$Id");
    EXPECT_EQ(back.constraints[2].type(), ConstraintType::PrimaryKey);
    const auto& check = static_cast<const ConstraintDefCheck&>(back.constraints[1]);
    EXPECT_EQ(check.maximum, Variant::ofInt(7, 5));
    EXPECT_EQ(back.recordPageIndexRoot, 7);
    EXPECT_EQ(back.blobPageIndexRoot, 8);
}

TEST(TableMetadata, DamagedContentIsReported)
{
    const auto good = dictionarySchema().encode();
    // Cuts at 0, 3, half and one short of the end all fail with the same read error.
    for (std::size_t cut : {std::size_t{0}, std::size_t{3}, good.size() / 2, good.size() - 1}) {
        const std::span<const std::byte> part(good.data(), cut);
        try {
            TableMetadata::decode(part);
            ADD_FAILURE() << "cut at " << cut;
        } catch (const EngineError& e) {
            EXPECT_NE(std::string(e.what()).find("Cannot read from stream"), std::string::npos) << e.what();
        }
    }
    // The first constraint's type byte follows the constraint count, which follows the indexes.
    TableMetadata m = dictionarySchema();
    m.constraints.clear();
    // Without constraints the encoding ends with the count and 8 bytes of roots. So size - 8 is
    // where the constraint list begins in the full encoding, and the byte there is the first
    // constraint's type.
    const std::size_t withoutConstraints = m.encode().size();   // ... count 0, two roots
    auto bad = good;
    // Type 1 is not a constraint type decode accepts, so it throws with that type in the message.
    bad[withoutConstraints - 8] = std::byte{1};
    EXPECT_THROW(
        {
            try {
                TableMetadata::decode(bad);
            } catch (const EngineError& e) {
                EXPECT_STREQ(e.what(), "Unknown Constraint Type: '1' - Native error: 50021");
                throw;
            }
        },
        EngineError);
}

TEST(TableHeader, KeepsTheStoredFieldCount)
{
    TableHeader h{{0, 41, 0}, 17, 5};
    const auto bytes = h.encode();
    // A 4-byte count of autoinc values, 8 bytes per value, then 4 bytes each for the update and
    // record counts: 36 bytes in all.
    EXPECT_EQ(bytes.size(), 4u + 3 * 8 + 4 + 4);
    const TableHeader back = TableHeader::decode(bytes);
    EXPECT_EQ(back.lastAutoincValues, (std::vector<std::int64_t>{0, 41, 0}));
    EXPECT_EQ(back.updateCount, 17);
    EXPECT_EQ(back.recordCount, 5);

    TableHeader big{{}, 0, 0x1'8000'0000LL};   // only the low 32 bits are kept, sign-extended
    // 0x1'8000'0000 keeps 0x8000'0000, which read back as a signed 32-bit value is -2^31.
    EXPECT_EQ(TableHeader::decode(big.encode()).recordCount, -0x8000'0000LL);
    // Ten bytes end inside the first 8-byte autoinc value, so decode throws.
    EXPECT_THROW(TableHeader::decode(std::span(bytes).first(10)), EngineError);
}
