/*
 * Exercises the page cache and session handling of DiskPageManager through the PageManager
 * interface. The Database fixture writes a file with committed pages 2 and up holding "pg N", and
 * each test opens its own manager on it. A page from getPage or addPage stays pinned until
 * releasePage; released after setModified, it leaves the shared cache for the session's own set,
 * seen only by that session until commitSession writes it or rollbackSession discards it. Pages 0
 * and 1, the PFS and EAM pages, are refused to page requests.
 */
#include "engine/file/page_manager.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/file/database_free_space_manager.h"
#include "engine/file/disk_page_manager.h"
#include "engine/file/file_test_support.h"
#include "engine/support/temp_dir.h"

using namespace engine;
using file_test::engineFailure;
using file_test::peek;
using testing_support::TempDir;

namespace {

constexpr SessionId kFirst{0};
constexpr SessionId kSecond{1};

// The text lands at the start of the data area without a terminator; setModified is what makes the
// release move the page into the session's changes.
void writeText(Page& page, std::string_view text)
{
    std::memcpy(page.data().data(), text.data(), text.size());
    page.setModified();
}

// The default of 5 covers written texts such as "new 2"; callers pass 4 for the committed "pg N"
// texts.
std::string textOf(const Page& page, std::size_t n = 5)
{
    return {reinterpret_cast<const char*>(page.data().data()), n};
}

// A database whose pages 2..(1 + count) hold "pg 2", "pg 3", ... committed.
struct Database {
    TempDir dir;
    // Declared after dir, so the directory exists when the path is formed from it.
    std::string path = dir.file("db.abs");

    explicit Database(int count = 6)
    {
        // This manager lives only for the constructor, so the file is closed again before any test
        // opens it; numbering starts at 2, so a count of 6 gives pages 2..7.
        DiskPageManager pages;
        pages.createDatabaseFile(path, Password{}, 8, 4096);
        for (int i = 0; i < count; ++i) {
            Page& p = pages.addPage(kSystemSessionId, PageType::TableRecord);
            writeText(p, "pg " + std::to_string(p.pageNo().value()));
            pages.releasePage(p);
        }
        // Committing under kSystemSessionId makes these texts the committed content that every
        // test session starts from.
        pages.commitSession(kSystemSessionId);
    }

    std::unique_ptr<DiskPageManager> open(std::size_t capacity = 100, bool multiUser = false) const
    {
        // Each call builds an independent manager with its own cache of capacity pages, which is
        // how the multi-user test gets a reader and a writer on one file.
        auto pages = std::make_unique<DiskPageManager>(nullptr, capacity);
        OpenMode mode;
        mode.multiUser = multiUser;
        pages->openDatabaseFile(path, Password{}, mode);
        return pages;
    }
};

// Fetches and releases `n` without changes; true when it came from the file, not the cache.
bool touchPage(PageManager& pages, int n)
{
    Page& p = pages.getPage(kFirst, PageNo(n), true, std::nullopt);
    const bool fromDisk = p.isReadFromDisk();
    pages.releasePage(p);
    return fromDisk;
}

} // namespace

TEST(PageManager, OneSessionFetchingTwiceGetsOnePageWithTwoPins)
{
    Database db;
    auto pages = db.open();
    Page& a = pages->getPage(kFirst, PageNo(2), true, PageType::TableRecord);
    Page& b = pages->getPage(kFirst, PageNo(2), true, PageType::TableRecord);
    EXPECT_EQ(&a, &b);
    // One session fetching twice gets the same object, and each fetch adds a pin that one release
    // removes.
    EXPECT_EQ(a.useCount(), 2);
    EXPECT_EQ(textOf(a, 4), "pg 2");
    pages->releasePage(a);
    EXPECT_EQ(a.useCount(), 1);
    pages->releasePage(b);
    // Unchanged after both releases, the page stays in the shared cache.
    EXPECT_EQ(pages->cachedPageCount(), 1u);
}

TEST(PageManager, APinnedPageIsRefusedToOtherSessions)
{
    Database db;
    auto pages = db.open();
    Page& held = pages->getPage(kFirst, PageNo(3), true, std::nullopt);
    EXPECT_EQ(engineFailure([&] { pages->getPage(kSecond, PageNo(3), true, std::nullopt); }).second,
              "Page is used by other session - Native error: 20090");
    // Once the pin is gone the other session may take the page, and session() names the new
    // holder.
    pages->releasePage(held);
    Page& now = pages->getPage(kSecond, PageNo(3), true, std::nullopt);
    EXPECT_EQ(now.session(), kSecond);
    pages->releasePage(now);
}

TEST(PageManager, ChangesStayPrivateUntilCommit)
{
    Database db;
    auto pages = db.open();
    Page& mine = pages->getPage(kFirst, PageNo(2), true, std::nullopt);
    writeText(mine, "new 2");
    pages->releasePage(mine);
    EXPECT_TRUE(pages->hasSessionChanges(kFirst));
    EXPECT_EQ(pages->cachedPageCount(), 0u) << "moved into the session's own set";

    Page& theirs = pages->getPage(kSecond, PageNo(2), true, std::nullopt);
    // A separate object is read for the second session, since the first session's copy is private.
    EXPECT_NE(&theirs, &mine);
    EXPECT_EQ(textOf(theirs, 4), "pg 2") << "the committed content";
    pages->releasePage(theirs);
    Page& again = pages->getPage(kFirst, PageNo(2), true, std::nullopt);
    EXPECT_EQ(textOf(again), "new 2") << "the session sees its own change";
    pages->releasePage(again);

    pages->commitSession(kFirst);
    EXPECT_FALSE(pages->hasSessionChanges(kFirst));
    Page& after = pages->getPage(kSecond, PageNo(2), true, std::nullopt);
    EXPECT_EQ(textOf(after), "new 2") << "the cached copy was replaced by the committed one";
    EXPECT_FALSE(after.isReadFromDisk());
    pages->releasePage(after);
}

TEST(PageManager, ACopyPinnedDuringAnotherSessionsCommitIsDroppedAfterUse)
{
    Database db;
    auto pages = db.open();
    Page& mine = pages->getPage(kFirst, PageNo(4), true, std::nullopt);
    writeText(mine, "new 4");
    pages->releasePage(mine);
    Page& theirs = pages->getPage(kSecond, PageNo(4), true, std::nullopt);
    // The commit happens while the second session still pins its old copy.
    pages->commitSession(kFirst);
    EXPECT_EQ(textOf(theirs, 4), "pg 4") << "what the second session read stays as it was";
    pages->releasePage(theirs);

    Page& fresh = pages->getPage(kSecond, PageNo(4), true, std::nullopt);
    // The stale copy was dropped on release, so the committed text is read from the file.
    EXPECT_TRUE(fresh.isReadFromDisk());
    EXPECT_EQ(textOf(fresh), "new 4");
    pages->releasePage(fresh);
}

TEST(PageManager, AddedPagesAreFreshAndRollbackGivesThemBack)
{
    // Only page 2 exists, so the first added page gets number 3 and the second gets 4.
    Database db(1);
    auto pages = db.open();
    Page& added = pages->addPage(kFirst, PageType::TableBlob);
    EXPECT_EQ(added.pageNo(), PageNo(3));
    // 11 is the TableBlob code, matching its place in pageTypeName's list.
    EXPECT_EQ(added.typeCode(), 11);
    EXPECT_GE(added.version(), 0);
    EXPECT_LE(added.version(), 0x3FFFFFFE);
    EXPECT_EQ(added.nextPageNo(), kNoPage);
    EXPECT_TRUE(added.isModified());
    EXPECT_EQ(added.useCount(), 1);
    EXPECT_EQ(added.session(), kFirst);
    EXPECT_TRUE(std::all_of(added.data().begin(), added.data().end(),
                            [](std::byte b) { return b == std::byte{0}; }));
    pages->releasePage(added);
    pages->releasePage(pages->addPage(kFirst, PageType::TableBlob));
    Page& changed = pages->getPage(kFirst, PageNo(2), true, std::nullopt);
    writeText(changed, "gone!");
    pages->releasePage(changed);

    // Rollback frees both added pages, marking page 3 with kFreedPageVersion, and drops the change
    // to page 2, which is then reread as committed.
    pages->rollbackSession(kFirst);
    EXPECT_FALSE(pages->hasSessionChanges(kFirst));
    EXPECT_FALSE(pages->freeSpace().isPageUsed(PageNo(3)));
    EXPECT_FALSE(pages->freeSpace().isPageUsed(PageNo(4)));
    EXPECT_EQ(pages->readPageVersion(PageNo(3)), kFreedPageVersion);
    Page& reread = pages->getPage(kFirst, PageNo(2), true, std::nullopt);
    EXPECT_EQ(textOf(reread, 4), "pg 2");
    pages->releasePage(reread);
    Page& reused = pages->addPage(kFirst, PageType::TableBlob);
    EXPECT_EQ(reused.pageNo(), PageNo(3)) << "the number is handed out again";
    pages->releasePage(reused);
    pages->commitSession(kFirst);
}

TEST(PageManager, DeletedPagesGoAtCommitWithTheFreedVersion)
{
    Database db;
    auto pages = db.open();
    // Deleting only records the page in the session's changes; the free-space map and the file
    // change at commit.
    pages->deletePage(kFirst, PageNo(3));
    EXPECT_TRUE(pages->freeSpace().isPageUsed(PageNo(3))) << "nothing happens before commit";
    EXPECT_TRUE(pages->hasSessionChanges(kFirst));
    pages->commitSession(kFirst);
    EXPECT_FALSE(pages->freeSpace().isPageUsed(PageNo(3)));
    EXPECT_EQ(pages->readPageVersion(PageNo(3)), kFreedPageVersion);
    EXPECT_EQ(peek<std::int32_t>(db.path, 38), 2) << "ChangeCount: creation and this commit";
}

TEST(PageManager, FullCacheEvictsTheLeastRecentlyUsedUnpinnedPage)
{
    Database db;
    auto pages = db.open(3);
    for (const int n : {2, 3, 4})
        EXPECT_TRUE(touchPage(*pages, n));
    // Each hit refreshes recency: after 2, 3, 4 and the hit on 2, the order from oldest is 3, 4,
    // 2, so loading 5 evicts 3.
    EXPECT_FALSE(touchPage(*pages, 2)) << "a hit, and now the most recently used";
    EXPECT_TRUE(touchPage(*pages, 5));
    EXPECT_EQ(pages->cachedPageCount(), 3u);
    EXPECT_FALSE(touchPage(*pages, 2));
    EXPECT_FALSE(touchPage(*pages, 4));
    EXPECT_TRUE(touchPage(*pages, 3)) << "3 was the least recently used";

    Page& pinned = pages->getPage(kFirst, PageNo(5), true, std::nullopt);   // now the oldest
    touchPage(*pages, 6);
    touchPage(*pages, 7);
    EXPECT_EQ(pages->cachedPageCount(), 4u) << "a pinned page is never evicted";
    pages->releasePage(pinned);
}

TEST(PageManager, CommitAndRollbackRefuseUnfinishedPagesBeforeTouchingTheFile)
{
    // Each case leaves session kFirst with something unfinished, then commits or rolls back and
    // expects the listed native error code.
    struct Case {
        const char* what;
        std::function<void(PageManager&)> prepare;
        bool commit;
        int code;
    };
    // The page is fetched and never released, so it is still pinned at commit.
    const auto pinCached = [](PageManager& p) { p.getPage(kFirst, PageNo(2), true, std::nullopt); };
    const auto pinAdded = [](PageManager& p) { p.addPage(kFirst, PageType::TableRecord); };
    // The first release files the modified page among the session's changes; fetching it again and
    // clearing the flag leaves a changed page that no longer says it is modified.
    const auto unmodifiedDirty = [](PageManager& p) {
        Page& page = p.getPage(kFirst, PageNo(2), true, std::nullopt);
        page.setModified();
        p.releasePage(page);
        Page& again = p.getPage(kFirst, PageNo(2), true, std::nullopt);
        again.setModified(false);
        p.releasePage(again);
    };
    for (const Case& c : {
             Case{"pinned cached page", pinCached, true, 20152},
             Case{"pinned added page", pinAdded, true, 20086},
             Case{"unmodified dirty page", unmodifiedDirty, true, 20085},
             Case{"pinned added page", pinAdded, false, 20088},
             Case{"unmodified dirty page", unmodifiedDirty, false, 20087},
         }) {
        // A fresh database for each case, since a case leaves pins and changes behind.
        Database db;
        auto pages = db.open();
        c.prepare(*pages);
        const int code = engineFailure([&] {
                             if (c.commit)
                                 pages->commitSession(kFirst);
                             else
                                 pages->rollbackSession(kFirst);
                         }).first;
        EXPECT_EQ(code, c.code) << c.what;
        // The bytes at offsets 42 and 38 still hold what creation wrote, so the refusal came
        // before anything reached the file.
        EXPECT_EQ(peek<std::uint8_t>(db.path, 42), 2) << "still consistent: " << c.what;
        EXPECT_EQ(peek<std::int32_t>(db.path, 38), 1) << "nothing committed: " << c.what;
    }
}

TEST(PageManager, RefusesInvalidRequests)
{
    Database db;
    auto pages = db.open();
    const SessionId invalid(-1);
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* text;
    };
    // Fetching page 0 gets the same message as deleting page 1, since both are PFS or EAM pages;
    // page 2 is a TableRecord page (10), so asking for TableIndex (12) is refused.
    for (const Case& c : {
             Case{"session -1", [&] { pages->getPage(invalid, PageNo(2), true, std::nullopt); },
                  "Invalid Session ID - Native error: 20186"},
             Case{"add for -1", [&] { pages->addPage(invalid, PageType::Empty); },
                  "Invalid Session ID - Native error: 20186"},
             Case{"PFS page", [&] { pages->getPage(kFirst, PageNo(0), true, std::nullopt); },
                  "Cannot delete PFS or EAM page. PageNo=0 - Native error: 30434"},
             Case{"delete EAM page", [&] { pages->deletePage(kFirst, PageNo(1)); },
                  "Cannot delete PFS or EAM page. PageNo=1 - Native error: 30434"},
             Case{"wrong type", [&] { pages->getPage(kFirst, PageNo(2), true, PageType::TableIndex); },
                  "Invalid page type. Possible data corruption. Expecting type 12, but found 10 - "
                  "Native error: 20153"},
         }) {
        EXPECT_EQ(engineFailure(c.call).second, c.text) << c.what;
    }
    EXPECT_EQ(pages->cachedPageCount(), 0u) << "a page of the wrong type is not kept";
}

TEST(PageManager, FreeingPagesRefusesUncommittedChanges)
{
    Database db;
    auto pages = db.open();
    // Leaves page 2 committed in the shared cache, the one page counted below; the added page sits
    // in the session's own set.
    touchPage(*pages, 2);
    pages->releasePage(pages->addPage(kFirst, PageType::TableRecord));
    EXPECT_EQ(engineFailure([&] { pages->freePages(); }).second,
              "Cannot free non-commited pages - Native error: 20097");
    EXPECT_EQ(pages->cachedPageCount(), 1u);
    pages->commitSession(kFirst);
    pages->freePages();
    EXPECT_EQ(pages->cachedPageCount(), 0u);
}

TEST(PageManager, MultiUserCacheTrustsPagesOnlyWithinAValidatedLockPeriod)
{
    Database db;
    // Two managers on one file in multi-user mode: the reader's cache is checked while the writer
    // changes the file behind it.
    auto reader = db.open(100, true);
    auto writer = db.open(100, true);
    DiskTablePagesCacheManager& tables = reader->tablePagesCache();
    constexpr DiskTablePagesCacheManager::TableKey kTable = 7;
    // Each read takes one read lock, sets the stamp only when the period has none, and marks the
    // table current so getPage consults the table cache for page 2.
    const auto readPage = [&](std::int32_t stamp) {
        tables.readLockTaken(kFirst, kTable);
        if (!tables.hasStamp(kFirst, kTable))
            tables.setStamp(kFirst, kTable, stamp);
        tables.pushCurrentTable(kFirst, kTable);
        Page& p = reader->getPage(kFirst, PageNo(2), true, std::nullopt);
        const std::string text = textOf(p, 4) + (p.isReadFromDisk() ? " (read)" : " (cached)");
        reader->releasePage(p);
        tables.popCurrentTable(kFirst);
        return text;
    };
    const auto changeOnDisk = [&](std::string_view text) {
        Page& p = writer->getPage(kFirst, PageNo(2), true, std::nullopt);
        writeText(p, text);
        writer->releasePage(p);
        writer->commitSession(kFirst);
    };

    EXPECT_EQ(readPage(5), "pg 2 (read)");
    changeOnDisk("AAAA");
    EXPECT_EQ(readPage(5), "pg 2 (cached)") << "same lock period: the cached page is trusted";
    // Two reads took two locks, so it takes two releases before the period ends and the stamp is
    // dropped.
    tables.readLockReleased(kFirst, kTable);
    tables.readLockReleased(kFirst, kTable);
    EXPECT_FALSE(tables.hasStamp(kFirst, kTable)) << "the lock period ended";

    EXPECT_EQ(readPage(6), "AAAA (read)") << "new period: the on-disk version moved";
    // One read, one lock, so one release ends this period.
    tables.readLockReleased(kFirst, kTable);
    EXPECT_EQ(readPage(7), "AAAA (cached)") << "new period, version unchanged: content kept";
    tables.readLockReleased(kFirst, kTable);
}

TEST(PageManager, PeekingShowsTheSessionsOwnCopyElseTheStoredPageInPlace)
{
    for (const bool sole : {false, true}) {
        SCOPED_TRACE(sole ? "this process alone writes the file" : "others may write the file");
        Database db;
        auto pages = db.open();
        // As sole writer the manager may show stored pages straight from the file's mapping,
        // without caching them.
        pages->setSoleWriter(sole);
        // PageRead bytes cover the whole page, header first, so the data text starts at
        // PageHeader::kSize.
        const auto text = [](std::span<const std::byte> bytes) {
            return std::string(reinterpret_cast<const char*>(bytes.data()) + PageHeader::kSize, 4);
        };

        const PageManager::PageRead stored = pages->peekPage(kFirst, PageNo(3));
        EXPECT_EQ(text(stored.bytes), "pg 3");
        EXPECT_EQ(stored.page == nullptr, sole) << "shown in place only from the file's mapping";
        // When others may write, the stored page came through the cache and is pinned, so it must
        // be released.
        if (stored.page)
            pages->releasePage(*stored.page);
        EXPECT_EQ(pages->cachedPageCount(), sole ? 0u : 1u);

        Page& mine = pages->getPage(kFirst, PageNo(2), true, std::nullopt);
        writeText(mine, "my 2");
        pages->releasePage(mine);
        const PageManager::PageRead own = pages->peekPage(kFirst, PageNo(2));
        // The session's changed copy is returned itself, pinned again, and released on the next
        // line but one.
        EXPECT_EQ(own.page, &mine) << "the session's own uncommitted copy";
        EXPECT_EQ(text(own.bytes), "my 2");
        pages->releasePage(*own.page);
        const PageManager::PageRead theirs = pages->peekPage(kSecond, PageNo(2));
        EXPECT_EQ(text(theirs.bytes), "pg 2") << "another session sees what is committed";
        if (theirs.page)
            pages->releasePage(*theirs.page);

        pages->commitSession(kFirst);
        const PageManager::PageRead cached = pages->peekPage(kSecond, PageNo(2));
        EXPECT_EQ(text(cached.bytes), "my 2");
        // After commit both modes serve the page from the cache, so a Page comes back here.
        ASSERT_NE(cached.page, nullptr) << "the written page stays cached and is used";
        pages->releasePage(*cached.page);
        EXPECT_EQ(engineFailure([&] { pages->peekPage(kFirst, PageNo(1)); }).first, 30434);
    }
}
