/*
 * Checks how RecordLayout places fields. A null bitmap with one bit per field comes first, then
 * each field at its offset. A blob field takes 10 bytes in memory but 6 on disk, so every later
 * field's offset, and the record sizes, differ between the two forms. The layout writes the
 * offsets into the FieldDefs it is given, and toStored and toMemory convert a record between the
 * forms.
 */
#include "engine/storage/record_layout.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/byte_order.h"
#include "engine/support/word_table_fields.h"

using namespace engine;
using testsupport::addField;
using testsupport::wordTableFields;

TEST(RecordLayout, WordTableOffsetsAndSizes)
{
    FieldDefs fields = wordTableFields();
    const RecordLayout layout(fields);
    // Two fields need one bitmap byte. Word then takes 241 bytes from offset 1, so Transl starts
    // at 242 and the record ends at 248 on disk and at 252 in memory.
    EXPECT_EQ(layout.bitmapSize(), 1);
    EXPECT_EQ(fields[0].memoryOffset, 1);
    EXPECT_EQ(fields[0].diskOffset, 1);
    EXPECT_EQ(fields[1].memoryOffset, 242);
    EXPECT_EQ(fields[1].diskOffset, 242);
    EXPECT_EQ(layout.diskRecordSize(), 248);
    EXPECT_EQ(layout.memoryRecordSize(), 252);
    EXPECT_TRUE(layout.isBlobField(1));
}

TEST(RecordLayout, OffsetsAfterABlobFieldDifferInMemoryAndOnDisk)
{
    FieldDefs fields;
    for (int i = 0; i < 9; ++i)
        addField(fields, "I" + std::to_string(i), 7);   // INTEGER
    addField(fields, "Memo", 33);
    addField(fields, "Last", 8);   // LARGEINT
    const RecordLayout layout(fields);
    // Eleven fields need two bitmap bytes, so the memo sits at 2 + 36 = 38, and Last at 48 in
    // memory but at 44 on disk.
    EXPECT_EQ(layout.bitmapSize(), 2);
    EXPECT_EQ(layout.memoryOffset(9), 2 + 9 * 4);
    EXPECT_EQ(layout.memoryOffset(10), 2 + 9 * 4 + 10);
    EXPECT_EQ(layout.diskOffset(10), 2 + 9 * 4 + 6);
    EXPECT_EQ(layout.memoryRecordSize(), 2 + 36 + 10 + 8);
    EXPECT_EQ(layout.diskRecordSize(), 2 + 36 + 6 + 8);
}

TEST(RecordLayout, UnusedBitsOfTheBitmapStaySet)
{
    FieldDefs fields = wordTableFields();
    const RecordLayout layout(fields);
    auto r = layout.newRecord();
    // Both fields start NULL. Bits 2 to 7 belong to no field and stay set through every change
    // below.
    EXPECT_EQ(r[0], std::byte{0xFF});
    RecordLayout::setNull(r, 0, false);
    EXPECT_EQ(r[0], std::byte{0xFE});   // Transl still NULL
    RecordLayout::setNull(r, 1, false);
    EXPECT_EQ(r[0], std::byte{0xFC});
    RecordLayout::setNull(r, 1, true);
    EXPECT_TRUE(RecordLayout::isNull(r, 1));
    EXPECT_FALSE(RecordLayout::isNull(r, 0));
    EXPECT_EQ(r[0], std::byte{0xFE});
}

TEST(RecordLayout, StoredRecordDropsTheBlobHandle)
{
    FieldDefs fields = wordTableFields();
    const RecordLayout layout(fields);
    auto memory = layout.newRecord();
    RecordLayout::setNull(memory, 0, false);
    RecordLayout::setNull(memory, 1, false);
    // The six bytes include the terminating zero.
    std::memcpy(memory.data() + 1, "house", 6);
    writeLe<std::int32_t>(memory, 242, 77);       // BLOB reference page
    writeLe<std::int16_t>(memory, 246, 3);        // BLOB id
    writeLe<std::uint32_t>(memory, 248, 0xABCD);  // cache handle, never stored

    // Both target buffers start filled with 0x55, so the checks show which bytes the conversions
    // wrote.
    std::vector<std::byte> stored(248, std::byte{0x55});
    layout.toStored(memory, stored);
    EXPECT_EQ(stored[0], std::byte{0xFC});
    EXPECT_EQ(std::memcmp(stored.data() + 1, "house", 6), 0);
    EXPECT_EQ(readLe<std::int32_t>(stored, 242), 77);
    EXPECT_EQ(readLe<std::int16_t>(stored, 246), 3);

    std::vector<std::byte> back(252, std::byte{0x55});
    layout.toMemory(stored, back);
    EXPECT_EQ(std::vector(back.begin(), back.begin() + 248),
              std::vector(memory.begin(), memory.begin() + 248));
    // The memory-only handle comes back as zero, not as the filler.
    EXPECT_EQ(readLe<std::uint32_t>(back, 248), 0u);
}
