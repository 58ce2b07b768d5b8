/*
 * Tests for SortedPageList, which owns pages through unique_ptr and keeps them ordered by page
 * number for pages() and find(). It also tracks use order separately, so leastRecentlyUsed()
 * returns the page touched longest ago. The tests cover ordering, each page's pointer back to its
 * list, the error text for missing pages, lists of thousands of pages, and that find() after a
 * removal or reinsertion never returns a stale page.
 */
#include "engine/file/sorted_page_list.h"

#include <gtest/gtest.h>

#include "engine/file/file_test_support.h"

using namespace engine;
using file_test::engineFailure;

namespace {

// Collects page numbers in the order pages() yields them, so the ordering can be compared with a
// plain vector.
std::vector<std::int32_t> numbers(const SortedPageList& list)
{
    std::vector<std::int32_t> out;
    for (const Page* p : list.pages())
        out.push_back(p->pageNo().value());
    return out;
}

} // namespace

TEST(SortedPageList, KeepsPagesByNumberAndKnowsTheLeastRecentlyUsed)
{
    SortedPageList list;
    for (const int n : {40, 7, 19, 3})
        list.insert(std::make_unique<Page>(PageNo(n)));
    EXPECT_EQ(numbers(list), (std::vector<std::int32_t>{3, 7, 19, 40}));
    EXPECT_EQ(list.find(PageNo(19))->list(), &list);
    EXPECT_EQ(list.find(PageNo(20)), nullptr);
    // Untouched pages rank by insertion order: 40 went in first, so it is the oldest even though 3
    // sorts first by number.
    EXPECT_EQ(list.leastRecentlyUsed()->pageNo(), PageNo(40)) << "inserted first";
    list.touch(PageNo(40));
    // Touching 40 makes it the newest, so the use order becomes 7, 19, 3, 40.
    EXPECT_EQ(list.leastRecentlyUsed()->pageNo(), PageNo(7));
    list.touch(*list.find(PageNo(7)));   // by the page itself, as a release does
    EXPECT_EQ(list.leastRecentlyUsed()->pageNo(), PageNo(19));
    list.touch(*list.find(PageNo(19)));
    list.touch(*list.find(PageNo(3)));
    // After 7, 19 and 3 are touched in turn, 40 is the oldest again.
    EXPECT_EQ(list.leastRecentlyUsed()->pageNo(), PageNo(40));
    list.touch(PageNo(40));

    const std::unique_ptr<Page> removed = list.remove(PageNo(7));
    EXPECT_EQ(removed->pageNo(), PageNo(7));
    EXPECT_EQ(removed->list(), nullptr);
    EXPECT_EQ(numbers(list), (std::vector<std::int32_t>{3, 19, 40}));
    // Before the removal the use order was 19, 3, 40, 7; taking 7 out leaves 19 as the oldest.
    EXPECT_EQ(list.leastRecentlyUsed()->pageNo(), PageNo(19));
}

TEST(SortedPageList, ReportsMissingPages)
{
    SortedPageList list;
    EXPECT_EQ(list.leastRecentlyUsed(), nullptr);
    // Removing from an empty list and removing a missing key give different messages, and only the
    // second carries the key and the item count.
    EXPECT_EQ(engineFailure([&] { list.remove(PageNo(1)); }).second,
              "TSortedPageList.Delete - no elements in array! - Native error: 20165");
    list.insert(std::make_unique<Page>(PageNo(1)));
    list.insert(std::make_unique<Page>(PageNo(2)));
    EXPECT_EQ(engineFailure([&] { list.remove(PageNo(9)); }).second,
              "TSortedPageList.Delete - element not found, key = 9, itemCount = 2 - Native "
              "error: 20166");
    EXPECT_EQ(engineFailure([&] { list.touch(PageNo(9)); }).second,
              "Page not found - Native error: 20167");
    // The list holds a page numbered 2, but not this object, so touch by reference checks the
    // page's identity and not just its number.
    Page stranger(PageNo(2));
    EXPECT_EQ(engineFailure([&] { list.touch(stranger); }).second, "Page not found - Native error: 20167");
}

TEST(SortedPageList, HoldsThousandsOfPages)
{
    SortedPageList list;
    for (int n = 5000; n > 0; --n)
        list.insert(std::make_unique<Page>(PageNo(n)));
    EXPECT_EQ(list.size(), 5000u);
    EXPECT_EQ(list.find(PageNo(2500))->pageNo(), PageNo(2500));
    // The loop inserts from 5000 down, so 5000 went in first and is the least recently used.
    EXPECT_EQ(list.leastRecentlyUsed()->pageNo(), PageNo(5000));
}

TEST(SortedPageList, FindsWhatItHoldsAfterRemovalsAndReinsertions)
{
    // Numbers that share a place among the recently found ones (they differ by 64) are found
    // as themselves; a removed page is never found again, a page inserted anew is.
    SortedPageList list;
    for (const int n : {5, 69, 133})
        list.insert(std::make_unique<Page>(PageNo(n)));
    for (int round = 0; round < 2; ++round) {
        for (const int n : {5, 69, 133, 5})
            ASSERT_EQ(list.find(PageNo(n))->pageNo(), PageNo(n));
        list.remove(PageNo(5));
        list.insert(std::make_unique<Page>(PageNo(1000 + round)));   // may take the freed room
        // 5 was found just before it was removed, yet it must not be served again from the record
        // of recent finds.
        EXPECT_EQ(list.find(PageNo(5)), nullptr);
        EXPECT_EQ(list.find(PageNo(69))->pageNo(), PageNo(69));
        Page& fresh = list.insert(std::make_unique<Page>(PageNo(5)));
        EXPECT_EQ(list.find(PageNo(5)), &fresh);
    }
    list.clear();
    EXPECT_EQ(list.find(PageNo(69)), nullptr);
}
