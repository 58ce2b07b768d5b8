/*
 * Tests the free-space maps of a database file. PFS pages hold one used bit per page, and EAM
 * pages hold per-extent state. Each test creates a fresh file through DiskPageManager and works
 * through the manager that freeSpace() returns. It checks both the returned page numbers and the
 * raw bytes read with peek: the page type at byte 8 of a page, the first map byte at byte 40, and
 * the header fields TotalPageCount (byte 30) and LastUsedPageNo (byte 34). Map positions and the
 * growth step are also checked as plain calculations, apart from any file.
 */
#include "engine/file/database_free_space_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>

#include "engine/file/disk_page_manager.h"
#include "engine/file/file_test_support.h"
#include "engine/support/temp_dir.h"

using namespace engine;
using file_test::engineFailure;
using file_test::peek;
using file_test::poke;
using testing_support::TempDir;

namespace {

// 104-byte pages: 64 data bytes, so a PFS page maps 512 pages and an EAM page 2048 (8 per
// extent) — map boundaries are reached with a few hundred pages.
constexpr std::int16_t kSmallPage = 104;

// Members are initialised in declaration order, so dir must come before path, which is built from
// it, and both must come before the constructor body creates the file through pages.
struct Database {
    TempDir dir;
    std::string path = dir.file("db.abs");
    DiskPageManager pages;

    explicit Database(std::int16_t pageSize = 4096, std::uint16_t pagesPerExtent = 8)
    {
        // Creates the file with an empty password. The maps do not exist yet: the first
        // allocatePage builds them.
        pages.createDatabaseFile(path, Password{}, pagesPerExtent, pageSize);
    }
    DatabaseFreeSpaceManager& maps() { return pages.freeSpace(); }
    // Pages follow one another after a 380-byte area at the start of the file. For example, page 1
    // of a 4096-byte file starts at 380 + 4096 = 4476.
    std::int64_t pageAt(std::int64_t n) const { return 380 + n * pages.pageSize(); }
};

} // namespace

TEST(DatabaseFreeSpaceManager, FirstAllocationBuildsTheMapsAndHandsOutPageTwo)
{
    Database db;
    // Pages 0 and 1 become the PFS and EAM pages, so the first page handed out is 2.
    EXPECT_EQ(db.maps().allocatePage(), PageNo(2));
    // An empty file grows by the growth step for a TotalPageCount of 0, which is 6 pages (see
    // GrowthStepIsATenthAndAtLeastAnExtent): 380 + 6 * 4096 = 24956 bytes.
    EXPECT_EQ(std::filesystem::file_size(db.path), 380u + 6 * 4096);
    EXPECT_EQ(peek<std::uint16_t>(db.path, db.pageAt(0) + 8), 3) << "page 0 is a PFS page";
    EXPECT_EQ(peek<std::uint8_t>(db.path, db.pageAt(0) + 40), 0x07) << "pages 0, 1, 2 used";
    EXPECT_EQ(peek<std::uint16_t>(db.path, db.pageAt(1) + 8), 2) << "page 1 is an EAM page";
    EXPECT_EQ(peek<std::uint8_t>(db.path, db.pageAt(1) + 40), 0x01) << "extent 0 has free pages";
    EXPECT_EQ(peek<std::int32_t>(db.path, 30), 6) << "TotalPageCount";
    EXPECT_EQ(peek<std::int32_t>(db.path, 34), 2) << "LastUsedPageNo";
    for (const int n : {0, 1, 2})
        EXPECT_TRUE(db.maps().isPageUsed(PageNo(n))) << n;
    // Page 40000 lies far past the 6-page file. isPageUsed answers false for it instead of
    // failing.
    for (const int n : {3, 4, 5, 40000})
        EXPECT_FALSE(db.maps().isPageUsed(PageNo(n))) << n;
}

TEST(DatabaseFreeSpaceManager, FillsTheFileBeforeGrowingIt)
{
    Database db;
    // Pages 2..5 fill the 6-page file exactly, so no growth happens yet.
    for (const int expected : {2, 3, 4, 5})
        EXPECT_EQ(db.maps().allocatePage(), PageNo(expected));
    EXPECT_EQ(db.pages.header().totalPageCount, 6);
    // Page 6 is past the end. The growth step for 6 pages is 8, so the file goes from 6 to 14
    // pages.
    EXPECT_EQ(db.maps().allocatePage(), PageNo(6));
    EXPECT_EQ(db.pages.header().totalPageCount, 14) << "grown by one extent";
    // With 8 pages per extent, extent 0 covers pages 0..7, and page 7 is still free here.
    EXPECT_EQ(peek<std::uint8_t>(db.path, db.pageAt(1) + 40), 0x01) << "extent 0 not full yet";
    EXPECT_EQ(db.maps().allocatePage(), PageNo(7));
    EXPECT_EQ(peek<std::uint8_t>(db.path, db.pageAt(1) + 40), 0x03) << "extent 0 full";
    EXPECT_EQ(db.maps().allocatePage(), PageNo(8));
    // Page 8 is the first page of extent 1, so a second extent's state appears in the same EAM
    // byte.
    EXPECT_EQ(peek<std::uint8_t>(db.path, db.pageAt(1) + 40), 0x07) << "extent 1 recomputed";
}

TEST(DatabaseFreeSpaceManager, FreedPagesComeBackAndTheLastOneEmptiesTheFile)
{
    Database db;
    for (int i = 0; i < 4; ++i)
        db.maps().allocatePage();   // 2..5
    db.maps().freePage(PageNo(3));
    // The lowest free page is handed out first, so the hole at 3 is chosen before growing past 5.
    EXPECT_EQ(db.maps().allocatePage(), PageNo(3)) << "the hole is reused";
    for (const int n : {2, 3, 4, 5})
        db.maps().freePage(PageNo(n));
    // Once every handed-out page is freed, LastUsedPageNo drops to -1, below the map pages 0 and 1
    // as well. The next allocation then starts from scratch.
    EXPECT_EQ(db.pages.header().lastUsedPageNo, -1);
    EXPECT_EQ(peek<std::int32_t>(db.path, 34), -1);
    EXPECT_EQ(db.maps().allocatePage(), PageNo(2)) << "the maps are built again";
    EXPECT_TRUE(db.maps().isPageUsed(PageNo(2)));
}

TEST(DatabaseFreeSpaceManager, RefusesPagesItCannotFree)
{
    Database db;
    db.maps().allocatePage();
    struct Case {
        int page;
        int code;
        const char* text;
    };
    // engineFailure returns the error code and message. Only the message is compared here, and it
    // carries the code as its "Native error" suffix.
    for (const Case c : {
             // Page 3 was never handed out. Page 100 lies past TotalPageCount 6. Pages 0 and 1 are
             // the two map pages.
             Case{3, 30427, "Page: 3 already free - Native error: 30427"},
             Case{100, 30430, "Page: 100 cannot be addressed. TotalPageCount=6 - Native error: 30430"},
             Case{0, 30434, "Cannot delete PFS or EAM page. PageNo=0 - Native error: 30434"},
             Case{1, 30434, "Cannot delete PFS or EAM page. PageNo=1 - Native error: 30434"},
         }) {
        EXPECT_EQ(engineFailure([&] { db.maps().freePage(PageNo(c.page)); }).second, c.text);
    }
    db.maps().freePage(PageNo(2));
    // After page 2 is freed, a second free of it is refused in the same way as a never-allocated
    // page.
    EXPECT_EQ(engineFailure([&] { db.maps().freePage(PageNo(2)); }).second,
              "Page: 2 already free - Native error: 30427");
    EXPECT_EQ(db.pages.header().totalPageCount, 6) << "6 free pages are less than a growth step";
}

TEST(DatabaseFreeSpaceManager, GrowthStepIsATenthAndAtLeastAnExtent)
{
    Database db;
    struct Case {
        std::int32_t total, step;
    };
    // Expected steps: an empty file gets 6 pages. Otherwise the step is a tenth of TotalPageCount,
    // but never less than the 8 pages of an extent. For example, 40 gives 4, raised to 8, and 1000
    // gives 100.
    for (const Case c : {Case{0, 6}, Case{6, 8}, Case{40, 8}, Case{100, 10}, Case{1000, 100}}) {
        // The header is changed in memory only, and each case builds its own manager over it, so
        // growStep works from the value just set.
        db.pages.header().totalPageCount = c.total;
        const DatabaseFreeSpaceManager maps(db.pages);
        EXPECT_EQ(maps.growStep(), c.step) << c.total;
    }
}

TEST(DatabaseFreeSpaceManager, MapPagePositions)
{
    struct Case {
        MapGeometry geometry;
        std::int64_t page;
        bool isMap;
    };
    const MapGeometry standard{4056, 8};   // P = 32448, S = 129792 (a multiple of P)
    const MapGeometry oddExtents{64, 1};   // P = 512, S = 256
    // A PFS page sits at every multiple of P, and an EAM page at every multiple of S. When both
    // fall on the same page, as at 0 or 129792, the PFS page keeps it and the EAM page moves to
    // the next page. With the odd geometry, 256 is only an EAM position, but 512 is both, so the
    // EAM page is 513.
    for (const Case c : {
             Case{standard, 0, true},         Case{standard, 1, true},
             Case{standard, 2, false},        Case{standard, 32447, false},
             Case{standard, 32448, true},     Case{standard, 32449, false},
             Case{standard, 129792, true},    Case{standard, 129793, true},
             Case{standard, 129794, false},   Case{oddExtents, 256, true},
             Case{oddExtents, 257, false},    Case{oddExtents, 512, true},
             Case{oddExtents, 513, true},     Case{oddExtents, 514, false},
         }) {
        EXPECT_EQ(c.geometry.isMapPage(c.page), c.isMap)
            << c.geometry.dataSize << "/" << c.geometry.pagesPerExtent << " page " << c.page;
    }
    // The second EAM page of the standard geometry collides with the fifth PFS page (129792 = 4 *
    // 32448) and so moves up by one.
    EXPECT_EQ(standard.eamPage(1), 129793);
    EXPECT_EQ(oddExtents.eamPage(1), 256);
}

TEST(DatabaseFreeSpaceManager, CrossesAPfsBoundaryWithoutHandingOutMapPages)
{
    Database db(kSmallPage);
    // Starting at 1 lets the first allocation, page 2, pass the strictly-increasing check.
    std::int32_t last = 1;
    // Allocating up to about 520 forces the search past page 511, where the second PFS page must
    // be created and skipped.
    while (last < 520) {
        const PageNo n = db.maps().allocatePage();
        ASSERT_FALSE(db.maps().isMapPage(n)) << n.value();
        ASSERT_GT(n.value(), last);
        last = n.value();
    }
    EXPECT_EQ(peek<std::uint16_t>(db.path, db.pageAt(512) + 8), 3) << "a PFS page at 512";
    // Page 513 can be handed out because EAM pages fall only every 2048 pages with this geometry,
    // so nothing is reserved right after the PFS page.
    EXPECT_TRUE(db.maps().isPageUsed(PageNo(513))) << "the page after it is handed out";
    EXPECT_TRUE(db.maps().isPageUsed(PageNo(511)));
}

TEST(DatabaseFreeSpaceManager, RandomAllocationAndFreeingKeepMapsFileAndCountersAgreed)
{
    // The same steps with map pages read for each call and with map pages kept in memory (this
    // process alone writes the file) must leave the same file.
    std::vector<std::vector<char>> files;
    // The run without a sole writer reads the map pages again on each call. The run with it keeps
    // them in memory. Both must reach the same file.
    for (const bool sole : {false, true}) {
        SCOPED_TRACE(sole ? "map pages kept" : "map pages read for each call");
        Database db(kSmallPage);
        db.pages.setSoleWriter(sole);
        // A fixed seed gives both runs the same random sequence. As long as allocations return the
        // same pages, the same pages are also chosen for freeing.
        std::mt19937 random(20240601);
        std::set<std::int32_t> used;
        // Mostly allocating past the PFS page at 512, then mostly freeing back below it.
        for (int step = 0; step < 1600; ++step) {
            // An empty set forces an allocation, because a free needs an existing page. Otherwise
            // 85% of the first 900 steps allocate and 15% of the rest do.
            const bool allocate = used.empty() || random() % 100 < (step < 900 ? 85u : 15u);
            if (allocate) {
                const PageNo n = db.maps().allocatePage();
                ASSERT_TRUE(used.insert(n.value()).second) << "handed out twice: " << n.value();
                ASSERT_FALSE(db.maps().isMapPage(n));
            } else {
                auto it = used.begin();
                // Picks a random page among those in use. The set is ordered, so the iterator is
                // advanced by position.
                std::advance(it, static_cast<long>(random() % used.size()));
                db.maps().freePage(PageNo(*it));
                used.erase(it);
            }
            const DatabaseHeader& h = db.pages.header();
            // The header must track the highest page still in use, or -1 when none is.
            const std::int32_t lastUsed = used.empty() ? -1 : *used.rbegin();
            ASSERT_EQ(h.lastUsedPageNo, lastUsed) << "step " << step;
            ASSERT_GT(h.totalPageCount, lastUsed);
            // TotalPageCount can be 0 after everything is freed, and then there is no last page to
            // check.
            if (h.totalPageCount > 0) {
                ASSERT_FALSE(db.maps().isMapPage(PageNo(h.totalPageCount - 1)))
                    << "the file ends with a map page at step " << step;
            }
            // The file length must match the header after every step, so growth and shrinking
            // write both together.
            ASSERT_EQ(db.pages.file().getSize(), 380 + std::int64_t{h.totalPageCount} * kSmallPage);
        }
        // Across the whole range up to the highest used page, a page reads as used exactly when
        // the test holds it or it is a map page.
        for (std::int32_t n = 0; n <= *used.rbegin(); ++n) {
            ASSERT_EQ(db.maps().isPageUsed(PageNo(n)),
                      used.count(n) > 0 || db.maps().isMapPage(PageNo(n)))
                << n;
        }
        db.pages.closeDatabaseFile();
        files.push_back(file_test::readBytes(db.path));
    }
    EXPECT_TRUE(files[0] == files[1]);
}

TEST(DatabaseFreeSpaceManager, TwoOpensAllocateFromTheSameMaps)
{
    Database db;
    db.maps().allocatePage();
    db.pages.closeDatabaseFile();
    // Both managers open the file in multi-user mode, so each must read the shared maps instead of
    // relying on its own copy.
    OpenMode shared;
    shared.multiUser = true;
    db.pages.openDatabaseFile(db.path, Password{}, shared);
    DiskPageManager second;
    second.openDatabaseFile(db.path, Password{}, shared);
    // Page 2 was handed out before the file was closed and reopened, so it counts as already seen.
    std::set<std::int32_t> seen{2};
    for (int i = 0; i < 10; ++i) {
        // Allocations alternate between the two managers, and no page may be returned twice across
        // them.
        EXPECT_TRUE(seen.insert(db.maps().allocatePage().value()).second);
        EXPECT_TRUE(seen.insert(second.freeSpace().allocatePage().value()).second);
    }
}

TEST(DatabaseFreeSpaceManager, DamagedMapPagesAreReported)
{
    struct Case {
        const char* what;
        std::int64_t damagedPage;
        std::function<void(DatabaseFreeSpaceManager&)> call;
        int code;
        const char* text;
    };
    for (const Case& c : {
             Case{"search, PFS", 512, [](DatabaseFreeSpaceManager& m) { m.allocatePage(); }, 30423,
                  "Wrong page type. Found 'TableRecord Page', but expecting: 'PFS Page'"},
             Case{"search, EAM", 1, [](DatabaseFreeSpaceManager& m) { m.allocatePage(); }, 30423,
                  "Wrong page type. Found 'TableRecord Page', but expecting: 'EAM Page'"},
             Case{"PFS update", 0, [](DatabaseFreeSpaceManager& m) { m.freePage(PageNo(2)); }, 30424,
                  "Wrong page type. Found 'TableRecord Page', but expecting: 'PFS Page'"},
             Case{"EAM update", 1, [](DatabaseFreeSpaceManager& m) { m.freePage(PageNo(2)); }, 30428,
                  "Wrong page type. Found 'TableRecord Page', but expecting: 'EAM Page'"},
             Case{"last-used search", 512, [](DatabaseFreeSpaceManager& m) { m.freePage(PageNo(2)); },
                  30432, "Wrong page type. Found 'TableRecord Page', but expecting: 'PFS Page'"},
         }) {
        Database db(kSmallPage);
        // Growing past 600 pages means a second PFS page exists at 512 and every page below it is
        // in use, so searches must reach it.
        while (db.pages.header().totalPageCount < 600)
            db.maps().allocatePage();
        // Overwrites the page-type field at byte 8 of one map page, so the next read of that page
        // finds a different page type.
        poke<std::uint16_t>(db.path, db.pageAt(c.damagedPage) + 8, 10);
        const auto [code, text] = engineFailure([&] { c.call(db.maps()); });
        EXPECT_EQ(code, c.code) << c.what;
        // rfind with position 0 tests that the message starts with the expected text. Anything
        // after the prefix is ignored.
        EXPECT_EQ(text.rfind(c.text, 0), 0u) << c.what << ": " << text;
        // lockDatabase must succeed afterwards, which shows that the failed call did not keep the
        // database lock.
        EXPECT_TRUE(db.pages.lockDatabase()) << "the lock was released: " << c.what;
        db.pages.unlockDatabase();
    }
}
