/*
 * Tests SmallRecordPage, a page of fixed-size record slots led by a bitmap with one bit per slot,
 * set while the slot holds a record. recordsPerPage gives how many slots fit, and the constructor
 * refuses more. The slot searches walk the bitmap and pass over clear bits, so a cleared slot
 * counts as free even though its bytes remain.
 */
#include "engine/storage/small_record_page.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/engine_error.h"
#include "engine/storage/storage_error_codes.h"

using namespace engine;

TEST(SmallRecordPage, RecordsPerPage)
{
    struct Case { std::int32_t pageDataSize, recordSize, expected; };
    for (const Case c : {
             // Each record costs its size plus one bitmap bit, an eighth of a byte, out of the
             // data size less one byte. So 4055 / 248.125 is 16.34 and 16 fit, and 8151 / 248.125
             // gives 32.
             Case{4056, 248, 16},     // word table at page size 4096
             Case{8152, 248, 32},
             Case{4056, 4055, 0},     // 4055.125 > 4055: does not fit
             Case{4056, 4054, 1},
             Case{4056, 1, 3604},     // trunc(4055 / 1.125)
         }) {
        EXPECT_EQ(SmallRecordPage::recordsPerPage(c.pageDataSize, c.recordSize), c.expected)
            << c.pageDataSize << " / " << c.recordSize;
    }
}

TEST(SmallRecordPage, WordTablePageLayout)
{
    std::vector<std::byte> data(4056);
    SmallRecordPage page(data, 16, 248);
    std::vector<std::byte> record(248, std::byte{0x11});
    page.put(0, record);
    page.put(9, record);
    // Slot 0 sets bit 0 of byte 0, and slot 9 sets bit 1 of byte 1.
    EXPECT_EQ(data[0], std::byte{0x01});
    EXPECT_EQ(data[1], std::byte{0x02});
    EXPECT_EQ(data[2], std::byte{0x11});              // slot 0 starts after the 2-byte bitmap
    EXPECT_EQ(data[2 + 9 * 248], std::byte{0x11});
    EXPECT_EQ(data[2 + 16 * 248 - 1], std::byte{0});  // 3970 bytes used, slot 15 empty
    EXPECT_EQ(page.occupiedCount(), 2);
}

TEST(SmallRecordPage, RefusesMoreSlotsThanFit)
{
    std::vector<std::byte> data(4056);
    try {
        // Seventeen slots need 3 bitmap bytes plus 4216 bytes of records, more than the 4056
        // available.
        SmallRecordPage page(data, 17, 248);
        FAIL() << "17 slots of 248 bytes accepted";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.nativeCode(), errc::InvalidRecordsOnPage);
        EXPECT_STREQ(e.what(), "Invalid number of records on page - Native error: 52002");
    }
}

TEST(SmallRecordPage, SlotSearchesSkipFreeSlots)
{
    std::vector<std::byte> data(4056);
    SmallRecordPage page(data, 16, 248);
    const std::vector<std::byte> record(248);
    for (int s : {1, 4, 5, 15})
        page.put(s, record);
    page.clear(5);   // a deleted record: its bytes stay, its bit goes

    EXPECT_EQ(page.lowestFreeSlot(), 0);
    // kNone as the start means the search begins at the first slot.
    EXPECT_EQ(page.firstOccupiedAfter(SmallRecordPage::kNone), 1);
    EXPECT_EQ(page.firstOccupiedAfter(5), 15);
    EXPECT_EQ(page.firstOccupiedAfter(15), SmallRecordPage::kNone);
    EXPECT_EQ(page.lastOccupiedBefore(16), 15);
    EXPECT_EQ(page.lastOccupiedBefore(5), 4);
    EXPECT_EQ(page.lastOccupiedBefore(1), SmallRecordPage::kNone);
    // Slots 1 and 4 are the occupied ones below 15. nthOccupied counts from 0, so index 2 is slot
    // 15 and index 3 finds nothing.
    EXPECT_EQ(page.occupiedBefore(15), 2);
    EXPECT_EQ(page.nthOccupied(2), 15);
    EXPECT_EQ(page.nthOccupied(3), SmallRecordPage::kNone);

    for (int s = 0; s < 16; ++s)
        page.put(s, record);
    EXPECT_EQ(page.lowestFreeSlot(), SmallRecordPage::kNone);
}
