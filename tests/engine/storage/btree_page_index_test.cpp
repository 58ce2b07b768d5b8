#include "engine/storage/btree_page_index.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "engine/support/engine_error_text.h"
#include "engine/support/memory_page_store.h"

using namespace engine;
using testing::HasSubstr;
using testsupport::engineErrorText;

namespace {

constexpr int kRecordsPerPage = 16;

// A record page index over in-memory pages.
struct PageIndexFixture {
    testsupport::MemoryPageStore store;
    BTreePageIndex index{store, -1, PageFullness::recordPages(kRecordsPerPage)};

    explicit PageIndexFixture(std::int32_t pageSize = 4096) : store(pageSize) { index.createRoot(); }

    // Every (page, value) in index order, walking with next().
    std::vector<std::pair<std::int32_t, int>> entries()
    {
        std::vector<std::pair<std::int32_t, int>> out;
        std::optional<KeyPath> p = index.first();
        for (bool more = p.has_value(); more; more = index.next(*p))
            out.emplace_back(index.key(*p), index.value(*p));
        return out;
    }
    std::vector<std::pair<std::int32_t, int>> entriesBackwards()
    {
        std::vector<std::pair<std::int32_t, int>> out;
        std::optional<KeyPath> p = index.last();
        for (bool more = p.has_value(); more; more = index.prior(*p))
            out.emplace_back(index.key(*p), index.value(*p));
        std::reverse(out.begin(), out.end());
        return out;
    }
};

} // namespace

TEST(BTreePageIndex, AddSubtractAndSetKeepOneValuePerPage)
{
    PageIndexFixture f;
    f.index.add(40, 1);
    f.index.add(7, 3);
    f.index.add(40, 2);
    f.index.add(-5, 1);
    using E = std::vector<std::pair<std::int32_t, int>>;
    EXPECT_EQ(f.entries(), (E{{-5, 1}, {7, 3}, {40, 3}}));

    f.index.subtract(7, 1);
    f.index.set(40, 9);
    EXPECT_EQ(f.entries(), (E{{-5, 1}, {7, 2}, {40, 9}}));

    f.index.subtract(7, 2);   // reaching 0 removes the entry
    f.index.set(-5, 0);
    EXPECT_EQ(f.entries(), (E{{40, 9}}));
    EXPECT_FALSE(f.index.find(7).has_value());
    EXPECT_EQ(f.store.handlesOut(), 0);
}

TEST(BTreePageIndex, AddAcceptsAPageBecomingExactlyFull)
{
    PageIndexFixture f;
    f.index.add(10, kRecordsPerPage - 1);
    f.index.add(10, 1);
    EXPECT_EQ(f.index.value(*f.index.find(10)), kRecordsPerPage);
    EXPECT_THAT(engineErrorText([&] { f.index.add(10, 1); }),
                HasSubstr("Cannot add data item to page. Page is full"));
    EXPECT_THAT(engineErrorText([&] { f.index.add(11, kRecordsPerPage + 1); }),
                HasSubstr("Cannot add data item to page. Page is full"));
    EXPECT_FALSE(f.index.find(11).has_value());

    // The BLOB page index counts bytes: exactly PageDataSize - 2 is the most a page holds.
    testsupport::MemoryPageStore store;
    BTreePageIndex blobs(store, -1, PageFullness::blobPages(store.pageDataSize()));
    blobs.createRoot();
    blobs.add(8, store.pageDataSize() - 2);
    EXPECT_THAT(engineErrorText([&] { blobs.add(8, 1); }), HasSubstr("Page is full"));
}

TEST(BTreePageIndex, MissingEntriesAndEmptyValuesAreReported)
{
    PageIndexFixture f;
    f.index.add(3, 2);
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* message;
    };
    for (const Case& c : {
             Case{"subtract missing", [&] { f.index.subtract(4, 1); }, "Invalid page number - Native error: 51019"},
             Case{"set missing", [&] { f.index.set(4, 1); }, "Invalid page number"},
             Case{"subtract below zero", [&] { f.index.subtract(3, 3); }, "Index error: page is empty"},
             Case{"add nothing", [&] { f.index.add(3, 0); }, "Index error: invalid params"},
             Case{"set too large", [&] { f.index.set(3, 70000); }, "Index error: invalid params"},
         }) {
        EXPECT_THAT(engineErrorText(c.call), HasSubstr(c.message)) << c.what;
    }
    EXPECT_EQ(f.index.value(*f.index.find(3)), 2);

    BTreePageIndex rootless(f.store, -1, PageFullness::recordPages(kRecordsPerPage));
    EXPECT_THAT(engineErrorText([&] { rootless.add(1, 1); }), HasSubstr("Invalid page number"));
    EXPECT_THAT(engineErrorText([&] { rootless.findWithSpace(1); }), HasSubstr("Invalid page number"));
}

TEST(BTreePageIndex, LeafSplitsInHalvesAndRootKeepsItsPage)
{
    PageIndexFixture f;
    const std::int32_t root = f.index.root();
    // (4056 - 18) / 6 = 673 entries fill a leaf exactly; the 674th splits it 337 / 337.
    for (int page = 1; page <= 673; ++page)
        f.index.add(page, 1);
    EXPECT_EQ(f.store.pageCount(), 1u);
    f.index.add(674, 1);
    EXPECT_EQ(f.store.pageCount(), 3u);
    EXPECT_EQ(f.index.root(), root);

    const KeyPath firstPath = *f.index.first();
    const KeyPath lastPath = *f.index.last();
    ASSERT_EQ(firstPath.depth(), 2);
    EXPECT_EQ(firstPath[0].pageNo, root);
    EXPECT_EQ(firstPath[0].entryCount, 2);
    EXPECT_EQ(firstPath[1].entryCount, 337);
    EXPECT_EQ(lastPath[1].entryCount, 337);
    EXPECT_EQ(f.index.key(lastPath), 674);
}

TEST(BTreePageIndex, RandomAddsAndRemovesKeepOrderAndCollapseToTheRoot)
{
    // Small pages (33 entries a leaf, 24 a node) make a tree of three levels, so nodes split
    // and merge too.
    for (const std::int32_t pageSize : {4096, 256}) {
        SCOPED_TRACE(pageSize);
        PageIndexFixture f(pageSize);
        const std::int32_t root = f.index.root();
        std::mt19937 rng(7);
        std::vector<std::int32_t> pages(6000);
        for (std::size_t i = 0; i < pages.size(); ++i)
            pages[i] = static_cast<std::int32_t>(i * 3 + 1);
        std::shuffle(pages.begin(), pages.end(), rng);

        std::map<std::int32_t, int> expected;
        for (const std::int32_t p : pages) {
            const int v = static_cast<int>(p % kRecordsPerPage) + 1;
            f.index.add(p, v);
            expected[p] = v;
        }
        const std::vector<std::pair<std::int32_t, int>> want(expected.begin(), expected.end());
        EXPECT_EQ(f.entries(), want);
        EXPECT_EQ(f.entriesBackwards(), want);
        EXPECT_EQ(f.index.first()->depth(), pageSize == 256 ? 3 : 2);

        std::shuffle(pages.begin(), pages.end(), rng);
        for (std::size_t i = 0; i < pages.size(); ++i) {
            f.index.set(pages[i], 0);
            expected.erase(pages[i]);
            if (i % 1000 == 0) {
                const std::vector<std::pair<std::int32_t, int>> left(expected.begin(), expected.end());
                ASSERT_EQ(f.entries(), left) << "after " << i << " removals";
            }
        }
        EXPECT_FALSE(f.index.first().has_value());
        EXPECT_EQ(f.index.root(), root);
        EXPECT_EQ(f.store.pageCount(), 1u);   // every page but the root was freed
        EXPECT_EQ(f.store.handlesOut(), 0);
    }
}

TEST(BTreePageIndex, FindWithSpaceLooksOnlyAtTheLastAndFirstLeaves)
{
    PageIndexFixture f;
    // Three leaves or more: 2000 full pages.
    for (int page = 1; page <= 2000; ++page)
        f.index.add(page, kRecordsPerPage);
    EXPECT_EQ(f.index.findWithSpace(1), std::nullopt);

    f.index.set(1000, 3);   // a page in a middle leaf is never found
    EXPECT_EQ(f.index.findWithSpace(1), std::nullopt);

    f.index.set(5, 3);
    f.index.set(9, 3);
    EXPECT_EQ(f.index.findWithSpace(1), 5);   // first leaf: from its first entry forwards

    f.index.set(1990, 3);
    f.index.set(1995, kRecordsPerPage - 1);
    EXPECT_EQ(f.index.findWithSpace(1), 1995);   // last leaf: from its last entry backwards
    EXPECT_EQ(f.index.findWithSpace(2), 1990);
}

TEST(BTreePageIndex, AddAfterFindWithSpaceReachesTheFoundPageOnly)
{
    // An add to the page findWithSpace just found skips the search; any other call in between
    // (or an add to another page) must not let that remembered place take a change.
    PageIndexFixture f(256);
    std::map<std::int32_t, int> expected;
    std::mt19937 rng(11);
    for (int step = 0; step < 4000; ++step) {
        const auto found = f.index.findWithSpace(1);
        const auto other = static_cast<std::int32_t>(rng() % 600 + 1);
        switch (rng() % 4) {
        case 0:   // the usual pair: room found, then taken
            if (found) {
                f.index.add(*found, 1);
                ++expected[*found];
                break;
            }
            [[fallthrough]];
        case 1:   // another page first, then the found one through a search
            if (expected[other] < kRecordsPerPage) {
                f.index.add(other, 1);
                ++expected[other];
            }
            if (found && expected[*found] < kRecordsPerPage) {
                f.index.add(*found, 1);
                ++expected[*found];
            }
            break;
        case 2:   // the tree changes shape in between: an entry goes or comes
            if (expected.count(other)) {
                f.index.set(other, 0);
                expected.erase(other);
            } else {
                f.index.add(other, 1);
                expected[other] = 1;
            }
            if (found && expected.count(*found) && expected[*found] < kRecordsPerPage) {
                f.index.add(*found, 1);
                ++expected[*found];
            }
            break;
        default:
            break;
        }
        std::erase_if(expected, [](const auto& e) { return e.second == 0; });
    }
    const std::vector<std::pair<std::int32_t, int>> want(expected.begin(), expected.end());
    EXPECT_EQ(f.entries(), want);
}

TEST(BTreePageIndex, RoomMemoNeverChangesWhatFindWithSpaceFinds)
{
    // The same BLOB page index built twice, once searched through a memo that outlives each
    // index object as its owner's does: every search must find the same page.
    testsupport::MemoryPageStore plainStore(256);
    testsupport::MemoryPageStore memoStore(256);
    const PageFullness fullness = PageFullness::blobPages(plainStore.pageDataSize());
    const std::int32_t plainRoot = BTreePageIndex(plainStore, -1, fullness).createRoot();
    const std::int32_t memoRoot = BTreePageIndex(memoStore, -1, fullness).createRoot();
    PageIndexRoomMemo memo;
    std::map<std::int32_t, int> used;
    std::int32_t newest = 0;
    std::mt19937 rng(5);
    for (int step = 0; step < 6000; ++step) {
        BTreePageIndex plain(plainStore, plainRoot, fullness);
        BTreePageIndex remembering(memoStore, memoRoot, fullness, &memo);
        const int need = static_cast<int>(rng() % 3 == 0 ? rng() % 20 + 1 : rng() % 150 + 1);
        const auto found = plain.findWithSpace(need);
        ASSERT_EQ(remembering.findWithSpace(need), found) << "step " << step << " need " << need;
        // Mostly the found page or a new one takes the value, as BLOB writes do; now and
        // then a value goes or a freed page number comes back.
        const auto pick = rng() % 20;
        std::int32_t page = found ? *found : ++newest;
        if (pick == 0 && !used.empty()) {
            auto it = used.begin();
            std::advance(it, static_cast<long>(rng() % used.size()));
            const int delta = static_cast<int>(rng() % static_cast<unsigned>(it->second)) + 1;
            plain.subtract(it->first, delta);
            remembering.subtract(it->first, delta);
            if ((it->second -= delta) == 0)
                used.erase(it);
            continue;
        }
        if (pick == 1 && !found)
            page = static_cast<std::int32_t>(rng() % static_cast<unsigned>(newest)) + 1;
        const auto current = used.find(page);
        if ((current == used.end() ? 0 : current->second) + need > fullness.mostValue)
            continue;   // a page that cannot take it stays as it is
        plain.add(page, need);
        remembering.add(page, need);
        used[page] += need;
    }
    EXPECT_GT(newest, 400);   // several leaves
}
