/*
 * Checks Page buffer handling and page type names. A Page has no buffer until
 * allocateAndInitialise, which writes the "ABSP" signature and default header fields and exposes
 * the area after the 40-byte header as data(); growBuffer needs an existing buffer and only grows.
 * pageTypeName knows codes 0 to 12 and fails with native error 30382 for any other.
 */
#include "engine/file/page.h"

#include <gtest/gtest.h>

#include <array>

#include "engine/core/byte_order.h"
#include "engine/file/file_test_support.h"
#include "engine/file/page_type.h"

using namespace engine;
using file_test::engineFailure;

TEST(Page, FreshBufferHasTheInitialHeader)
{
    Page page(PageNo(5));
    EXPECT_FALSE(page.hasBuffer());
    page.allocateAndInitialise(4096);
    const auto b = page.bytes();
    EXPECT_EQ(b.size(), 4096u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()), 4), "ABSP");
    EXPECT_EQ(readLe<std::int32_t>(b, 4), 0) << "version";
    EXPECT_EQ(readLe<std::uint16_t>(b, 8), 0) << "type";
    EXPECT_EQ(readLe<std::int32_t>(b, 10), -1) << "next page";
    EXPECT_EQ(readLe<std::int32_t>(b, 22), -1) << "table id";
    EXPECT_EQ(readLe<std::int32_t>(b, 26), -1) << "reserved";
    // 4096 minus the 40 header bytes leaves 4056 for data.
    EXPECT_EQ(page.dataSize(), 4056u);
    EXPECT_EQ(page.data().size(), 4056u);
    // A fresh page is encrypted on write by default.
    EXPECT_TRUE(page.encryptOnWrite());

    page.setType(PageType::TableIndex);
    page.setNextPageNo(PageNo(77));
    page.setTableId(12);
    const PageHeader h = page.header();
    EXPECT_EQ(h.type, 12);
    EXPECT_EQ(h.nextPageNo, PageNo(77));
    EXPECT_EQ(h.tableId, 12);
    EXPECT_TRUE(h.hasSignature());
}

TEST(Page, BufferGrowsButNeverShrinks)
{
    Page page(PageNo(1));
    EXPECT_EQ(engineFailure([&] { page.growBuffer(8192); }).second,
              "Invalid page buffer. Buffer is Nil - Native error: 20038");
    page.allocateAndInitialise(4096);
    page.data()[10] = std::byte{42};
    page.growBuffer(8192);
    EXPECT_EQ(page.buffer().size(), 8192u);
    // Growing copies the old contents, so data byte 10 keeps its 42.
    EXPECT_EQ(page.data()[10], std::byte{42});
    // 4000 is below the current 8192, and shrinking is refused.
    EXPECT_EQ(engineFailure([&] { page.growBuffer(4000); }).second,
              "Invalid page modification - Native error: 20039");
}

TEST(PageType, NamesAndUnknownCodes)
{
    const std::array<const char*, 13> names{
        "Unknown Page",          "Empty Page",           "EAM Page",
        "PFS Page",              "FileSystemDirectory Page", "ActiveSessionList Page",
        "TableList Page",        "TableLocks Page",      "TableMetaData Page",
        "TableMostUpdated Page", "TableRecord Page",     "TableBlob Page",
        "TableIndex Page"};
    // Each code is an index into names, so 13, one past the end, is the first unknown code.
    for (std::uint16_t code = 0; code < names.size(); ++code)
        EXPECT_EQ(pageTypeName(code), names[code]);
    EXPECT_EQ(engineFailure([] { pageTypeName(std::uint16_t{13}); }).second,
              "Unknown Page Type: (13) - Native error: 30382");
}
