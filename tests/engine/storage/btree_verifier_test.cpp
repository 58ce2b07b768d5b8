/*
 * Checks that the dictionary index's integrity check finds damage and names where it is. A
 * 250-word tree is built through the record-index fixture, and bytes of its raw pages are then
 * edited at offsets counted from the tree header. The test then expects `verify()` to report the
 * right page and entry. Link cycles must also end an index-order walk with an error rather than
 * loop. A long run of random inserts and deletes at two page sizes must leave a tree that verifies
 * and yields rows in the order of an independently sorted reference.
 */
#include "engine/storage/btree_verifier.h"

#include <array>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/core/byte_order.h"
#include "engine/support/engine_error_text.h"
#include "engine/support/record_index_fixture.h"

using namespace engine;
using testing::HasSubstr;
using testsupport::engineErrorText;
using testsupport::RecordIndexFixture;
using testsupport::row;

namespace {

// Offsets in a raw page of the dictionary index: page header 40 bytes, then the tree header.
constexpr std::size_t kTree = 40;
// Byte offsets into a raw page, counted from the tree header at 40. For example, entry i of a node
// page starts at kEntries + i * kNodeEntry = 58 + 27i.
constexpr std::size_t kPrev = kTree + 2, kNext = kTree + 6, kCount = kTree + 14, kEntries = kTree + 18;
// A leaf entry takes 29 bytes and a node entry 27. The helpers below read a node entry's child
// page number as an int32 at kKey bytes into the entry.
constexpr std::size_t kLeafEntry = 29, kNodeEntry = 27, kKey = 23;

// Adding 100000 gives every word the same length, so string order matches numeric order: word(0)
// is "w100000" and word(249) is "w100249".
std::string word(int n) { return "w" + std::to_string(100000 + n); }

// A dictionary index of 250 words: a root node over three leaves (70, 70, 110).
struct SmallTree {
    // The fixture owns the page store, records and index; the tree is built only through its
    // `addWord`.
    RecordIndexFixture f{testsupport::dictionaryFields(), testsupport::makeIndex({"Word"})};
    std::int32_t root = 0;
    std::vector<std::int32_t> leaves;

    // Builds the tree, then reads the root's entry count and each entry's child to fill `leaves`
    // in entry order.
    SmallTree()
    {
        for (int i = 0; i < 250; ++i)
            f.addWord(word(i), row(i));
        root = f.def.rootPageNo;
        for (int i = 0; i < count(root); ++i)
            leaves.push_back(child(i));
    }
    // Returns a reference into the stored page, so writes through it corrupt the page the index
    // reads next.
    std::vector<std::byte>& page(std::int32_t no) { return f.store.raw(no); }
    int count(std::int32_t no) { return readLe<std::uint16_t>(page(no), kCount); }
    std::int32_t child(int i) { return readLe<std::int32_t>(page(root), kEntries + i * kNodeEntry + kKey); }
    void setChild(int i, std::int32_t to) { writeLe<std::int32_t>(page(root), kEntries + i * kNodeEntry + kKey, to); }
    // Runs `verify()` and returns its error text; a sound tree gives "no error".
    std::string message() { return engineErrorText([&] { f.index->verify(); }); }
};

// Builds the expected message tail; for example, at(order, 7, 4) gives "Index integrity error.
// PageNo=7 EntryNo=4". Entry -1 marks a fault of a whole page rather than of one entry.
std::string at(const char* what, std::int32_t page, int entry)
{
    return std::string(what) + "PageNo=" + std::to_string(page) + " EntryNo=" + std::to_string(entry);
}

} // namespace

TEST(BTreeVerifier, HandMadeCorruptionsAreReportedWithPageAndEntry)
{
    struct Case {
        const char* what;
        std::function<std::string(SmallTree&)> corrupt;   // returns the expected message
    };
    // Prefix shared by the ordering and range faults below, which add no further wording.
    const char* order = "Index integrity error. ";
    for (const Case& c : {
             Case{"leaf entries swapped",
                  [&](SmallTree& t) {
                      auto& p = t.page(t.leaves[0]);
                      // Swaps the 29-byte entries 3 and 4 of the first leaf; the first entry found
                      // out of order is then entry 4.
                      std::swap_ranges(p.begin() + kEntries + 3 * kLeafEntry, p.begin() + kEntries + 4 * kLeafEntry,
                                       p.begin() + kEntries + 4 * kLeafEntry);
                      return at(order, t.leaves[0], 4);
                  }},
             Case{"child points back at the root",
                  [&](SmallTree& t) {
                      // The root's entry 1 now leads back to the root itself, so the walk meets an
                      // already visited page at that entry.
                      t.setChild(1, t.root);
                      return at("Index integrity error. Circular links. ", t.root, 1);
                  }},
             Case{"two entries share a child",
                  [&](SmallTree& t) {
                      // Entries 1 and 2 now both lead to `leaves[1]`; the second visit, through
                      // entry 2, is what gets reported.
                      t.setChild(2, t.leaves[1]);
                      return at("Index integrity error. Circular links. ", t.root, 2);
                  }},
             Case{"PrevPage of a leaf is wrong",
                  [&](SmallTree& t) {
                      // The middle leaf's PrevPage now names the third leaf instead of the first.
                      // The fault is reported at the root entry that leads to the middle leaf.
                      writeLe<std::int32_t>(t.page(t.leaves[1]), kPrev, t.leaves[2]);
                      return at("Index integrity error. Invlaid leaf link. ", t.root, 1);
                  }},
             Case{"last leaf links on to the first",
                  [&](SmallTree& t) {
                      writeLe<std::int32_t>(t.page(t.leaves.back()), kNext, t.leaves[0]);
                      // The last leaf's NextPage should end the chain; naming the first leaf is
                      // reported on the leaf itself with entry -1.
                      return at("Index integrity error. Invlaid leaf link. ", t.leaves.back(), -1);
                  }},
             Case{"separator above its child's first key",
                  [&](SmallTree& t) {
                      auto& p = t.page(t.root);
                      // Overwrites one byte inside root entry 1 so that its separator compares
                      // above the first key of the child it leads to.
                      p[kEntries + kNodeEntry + 1] = std::byte{'z'};
                      return at(order, t.root, 1);
                  }},
             Case{"entry count beyond the page",
                  [&](SmallTree& t) {
                      // 200 leaf entries would need 200 × 29 = 5800 bytes from kEntries on, more
                      // than one page holds.
                      writeLe<std::uint16_t>(t.page(t.leaves[2]), kCount, 200);
                      return at(order, t.leaves[2], -1);
                  }},
             Case{"child is no page of the file",
                  [&](SmallTree& t) {
                      // 99999 is not a page number of the store, so following entry 2 must fail
                      // with that entry named.
                      t.setChild(2, 99999);
                      return at(order, t.root, 2);
                  }},
         }) {
        // Each case gets a fresh tree, so corruptions never add up. The shape and a clean check
        // are asserted before corrupting.
        SmallTree t;
        ASSERT_EQ(t.leaves.size(), 3u);
        ASSERT_EQ(t.message(), "no error");
        // The corruption must run before the second `message()`, and its return value is the text
        // that call must contain.
        const std::string expected = c.corrupt(t);
        EXPECT_THAT(t.message(), HasSubstr(expected)) << c.what;
    }
}

TEST(BTreeVerifier, LinkCyclesEndWalksWithAnError)
{
    SmallTree t;
    // Leaves 2 and 3 name each other as their left neighbour: counting entries in index order
    // would walk forever.
    writeLe<std::int32_t>(t.page(t.leaves[1]), kPrev, t.leaves[2]);
    // With the two leaves naming each other as PrevPage, a backward walk would bounce between them
    // without end.
    writeLe<std::int32_t>(t.page(t.leaves[2]), kPrev, t.leaves[1]);
    // `recNo` of the last word, in the last leaf, has to count entries through the leaf links, so
    // it is the call that meets the cycle.
    EXPECT_THAT(engineErrorText([&] { t.f.index->recNo(t.f.wordRecord(word(249)), row(249)); }),
                HasSubstr("Circular links"));
}

TEST(BTreeVerifier, RandomInsertsAndDeletesKeepTheTreeSound)
{
    // Words from a small alphabet, up to 30 letters, many sharing their first 20: exact
    // comparisons through the records happen all the time.
    for (const std::int32_t pageSize : {4096, 512}) {
        SCOPED_TRACE(pageSize);
        RecordIndexFixture f(testsupport::dictionaryFields(), testsupport::makeIndex({"Word"}), pageSize);
        // A fixed seed keeps the sequence of words and operations the same on every run.
        std::mt19937 rng(2024);
        const std::vector<std::string> letters = {"а", "б", "в", "a", "b", "-", "Б"};
        const std::vector<std::string> stems = {"", "ааааааааааааааааааа", "abababababababababab"};
        auto randomWord = [&] {
            std::string w = stems[rng() % stems.size()];
            const int n = 1 + static_cast<int>(rng() % 12);
            for (int i = 0; i < n; ++i)
                w += letters[rng() % letters.size()];
            return w;
        };
        std::vector<RowId> live;
        for (int op = 0; op < 10000; ++op) {
            // About 60 percent inserts, always an insert when nothing is live, so the tree grows
            // while deletes still reach every level.
            if (live.empty() || rng() % 10 < 6) {
                // `row(op)` differs for each operation, so a RowID is never reused for a second
                // word.
                const RowId r = row(op);
                f.addWord(randomWord(), r);
                live.push_back(r);
            } else {
                // Deletes by swapping with the last element; the order of `live` does not matter
                // because it is sorted below.
                const std::size_t victim = rng() % live.size();
                f.removeRow(live[victim]);
                live[victim] = live.back();
                live.pop_back();
            }
        }
        // Checked once, after all 10000 operations.
        f.index->verify();

        // Index order is the key order (stored prefixes first, the full values where the
        // prefixes are equal), equal keys by RowID.
        const RecordKeyRef& keys = f.index->keys();
        std::vector<RowId> expected = live;
        // Orders a before b by building a search key from a's record and the stored key and RowID
        // bytes of b, then comparing exactly. A tie falls back to RowID order.
        std::sort(expected.begin(), expected.end(), [&](RowId a, RowId b) {
            SearchKey s = keys.searchKey(f.records.rows[a], -1, false, std::nullopt);
            std::vector<std::byte> stored(keys.keySize());
            keys.buildStoredKey(f.records.rows[b], stored);
            std::array<std::byte, RowId::kStoredSize> ref{};
            b.write(ref);
            const int c = keys.compare(s, stored, ref, KeyMatch::Exact);
            return c != 0 ? c < 0 : a < b;
        });
        EXPECT_EQ(f.rowsInOrder(), expected);
        // Every page handle taken during the run must have been given back.
        EXPECT_EQ(f.store.handlesOut(), 0);
    }
}
