/*
 * Exercises BTreeRecordIndex through RecordIndexFixture, whose rows live in memory and which adds,
 * removes and lists entries. Stored string keys keep at most 20 characters, so several tests use
 * values that agree on their first 20. Those values give equal stored keys, and ordering, seeking
 * and uniqueness checks must then read the full records. Page sizes of 512 and 1024 force splits
 * into three-level trees, and verify() is called on the results. Other tests cover seek
 * conditions, NULL and descending order, record numbers, estimates, updates, rejected definitions
 * and freeing pages.
 */
#include "engine/storage/btree_record_index.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/support/engine_error_text.h"
#include "engine/support/record_index_fixture.h"

using namespace engine;
using testing::ElementsAre;
using testing::HasSubstr;
using testsupport::engineErrorText;
using testsupport::RecordIndexFixture;
using testsupport::row;

namespace {

// An index on Word alone, unique unless asked otherwise; smaller page sizes give deeper trees from
// fewer words.
RecordIndexFixture dictionary(bool unique = true, std::int32_t pageSize = 4096)
{
    return RecordIndexFixture(testsupport::dictionaryFields(), testsupport::makeIndex({"Word"}, unique), pageSize);
}

// Fields N INTEGER and Word STRING 240, indexed on N.
RecordIndexFixture numbers(bool descending = false)
{
    FieldDefs fields;
    fields.add(testsupport::makeField("N", 7));
    fields.add(testsupport::makeField("Word", 2, 240));
    IndexDef def = testsupport::makeIndex({"N"});
    // Turning on descending for the only column reverses the whole index order, NULL included.
    def.columns[0].descending = descending;
    return RecordIndexFixture(std::move(fields), std::move(def));
}

// Every word has the same length, so text order matches number order: word(5) is "w100005" and
// sorts before word(12), "w100012".
std::string word(int n) { return "w" + std::to_string(100000 + n); }

// 300 plain words and 60 that share their first 20 characters (equal stored keys), shuffled.
std::vector<std::string> wordsWithSharedStarts(std::uint32_t seed)
{
    const std::string prefix = "abcdefghijklmnopqrst";
    std::vector<std::string> words;
    for (int i = 0; i < 300; ++i)
        words.push_back(word(i));
    for (int i = 0; i < 60; ++i)
        words.push_back(prefix + static_cast<char>('a' + i % 26) + std::to_string(i));
    std::mt19937 rng(seed);
    std::shuffle(words.begin(), words.end(), rng);
    return words;
}

} // namespace

TEST(BTreeRecordIndex, DictionaryKeyLayout)
{
    RecordIndexFixture f = dictionary();
    // 240 is the field's declared length; the full key size counts the whole field, not the 20
    // kept characters.
    EXPECT_EQ(f.index->keys().keySize(), 23);   // null byte, 20 characters, 2 zero bytes
    EXPECT_EQ(f.index->keys().fullKeySize(), 242u);

    std::vector<std::byte> key(23);
    // Only the first 20 characters survive; the bytes before and after them stay zero.
    f.index->keys().buildStoredKey(f.wordRecord("abcdefghijklmnopqrstuvwxyz"), key);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(key.data()) + 1, 20), "abcdefghijklmnopqrst");
    EXPECT_EQ(key[0], std::byte{0});
    EXPECT_EQ(key[21], std::byte{0});
    EXPECT_EQ(key[22], std::byte{0});

    // A UTF-8 value is cut before a character that would not fit whole: "a" and ten "é"
    // (21 bytes) keep "a" and nine "é" (19 bytes).
    f.index->keys().buildStoredKey(f.wordRecord("aéééééééééé"), key);
    // Read as a C string, so it ends at the zero byte that follows the 19 kept bytes.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(key.data()) + 1), "aééééééééé");
}

TEST(BTreeRecordIndex, LeafTakes139EntriesAndSplits70To70)
{
    RecordIndexFixture f = dictionary();
    const std::int32_t root = f.def.rootPageNo;
    for (int i = 0; i < 139; ++i)
        f.addWord(word(i), row(i));
    EXPECT_EQ(f.store.pageCount(), 1u);
    EXPECT_EQ(f.index->first()->depth(), 1);

    // The 140th entry splits the leaf 70 / 70, and the root keeps its page number and becomes a
    // node with two children.
    f.addWord(word(139), row(139));
    EXPECT_EQ(f.store.pageCount(), 3u);
    EXPECT_EQ(f.def.rootPageNo, root);
    const KeyPath first = *f.index->first();
    const KeyPath last = *f.index->last();
    ASSERT_EQ(first.depth(), 2);
    EXPECT_EQ(first[0].pageNo, root);
    EXPECT_EQ(first[1].entryCount, 70);
    EXPECT_EQ(last[1].entryCount, 70);
    EXPECT_EQ(f.wordAt(last), word(139));
    // verify() is run on the two-level tree just built.
    f.index->verify();

    // A node entry is 27 bytes: 149 fit a page.
    BTreePage node = BTreePage::create(f.store.addPage(BTreePage::kPageType), 23, 6, false);
    EXPECT_EQ(node.entrySize(), 27u);
    EXPECT_TRUE(node.fits(149));
    EXPECT_FALSE(node.fits(150));
}

TEST(BTreeRecordIndex, EqualKeysAreOrderedByRowId)
{
    RecordIndexFixture f = dictionary(false);
    // Inserted out of order so that only the index's ordering can give 0..9 back.
    std::vector<int> order = {7, 2, 9, 0, 5, 3, 8, 1, 6, 4};
    for (const int n : order)
        f.addWord("same", row(n));
    f.addWord("other", row(50));
    f.addWord("tail", row(51));

    // "other" sorts before "same" and "tail" after, so the ten equal keys sit in the middle,
    // ordered by row id.
    std::vector<RowId> expected = {row(50)};
    for (int n = 0; n < 10; ++n)
        expected.push_back(row(n));
    expected.push_back(row(51));
    EXPECT_EQ(f.rowsInOrder(), expected);

    f.removeRow(row(4));
    expected.erase(std::find(expected.begin(), expected.end(), row(4)));
    EXPECT_EQ(f.rowsInOrder(), expected);
    // The entry for row 4 is already gone, so a second delete is refused.
    EXPECT_THAT(engineErrorText([&] { f.index->deleteEntry(f.wordRecord("same"), row(4)); }),
                HasSubstr("Index error: cannot delete entry. Entry not found"));
    // "other" is entry 0, then rows 0, 1, 2, 3 and 5 take entries 1 to 5, leaving row 6 at entry
    // 6.
    EXPECT_EQ(f.index->findEntry(f.wordRecord("same"), row(6))->leaf().entry, 6);
}

TEST(BTreeRecordIndex, UniqueIndexComparesTruncatedKeysThroughTheRecords)
{
    RecordIndexFixture f = dictionary();
    // All three stored words share one stored key, so uniqueness and order come from comparing the
    // records themselves.
    const std::string prefix = "internationalization";   // 20 characters
    f.addWord(prefix + "s", row(1));
    f.addWord(prefix + "al", row(2));
    f.addWord(prefix, row(3));

    EXPECT_FALSE(f.index->isUnique(f.wordRecord(prefix + "s")));
    EXPECT_FALSE(f.index->isUnique(f.wordRecord(prefix)));
    EXPECT_TRUE(f.index->isUnique(f.wordRecord(prefix + "ist")));
    // 19 characters give a different stored key, so no record needs reading.
    EXPECT_TRUE(f.index->isUnique(f.wordRecord("internationalizatio")));
    EXPECT_THAT(f.wordsInOrder(), ElementsAre(prefix, prefix + "al", prefix + "s"));

    SearchKey key = f.index->searchKey(f.wordRecord(prefix + "al"));
    // Among three entries with equal stored keys, an Equal seek still lands on the one whose full
    // value matches (row 2), not the first of the run.
    const std::optional<KeyPath> hit = f.index->seek(key, SeekCondition::Equal, SeekDirection::Forward);
    ASSERT_TRUE(hit);
    EXPECT_EQ(f.index->rowIdAt(*hit), row(2));

    // A non-unique index accepts anything.
    RecordIndexFixture plain = dictionary(false);
    plain.addWord("дом", row(1));
    EXPECT_TRUE(plain.index->isUnique(plain.wordRecord("дом")));

    // The record behind a truncated key must be readable.
    f.records.failReads = true;
    EXPECT_THAT(engineErrorText([&] { f.index->isUnique(f.wordRecord(prefix + "ist")); }),
                HasSubstr("Cannot retrieve record for index"));
}

TEST(BTreeRecordIndex, UniqueCheckGivesThePlaceAFullInsertWouldTake)
{
    // Small pages make three levels; words sharing their first 20 characters have equal stored
    // keys, and removals leave separators whose entries are gone. The tree built through the
    // places the checks found must equal the one built by full inserts, and every stored word
    // must be found again by the check.
    RecordIndexFixture checked = dictionary(true, 512);
    // Built through full inserts, this index is the reference the checked one must match.
    RecordIndexFixture plain = dictionary(true, 512);
    const std::vector<std::string> words = wordsWithSharedStarts(7);
    for (std::size_t i = 0; i < words.size(); ++i) {
        const RowId r = row(static_cast<std::int32_t>(i));
        checked.records.rows[r] = checked.wordRecord(words[i]);
        std::optional<KeyPath> place;
        // A new word must pass the check, which also hands back the place where insertEntryAt puts
        // it without searching again.
        ASSERT_TRUE(checked.index->isUnique(checked.records.rows[r], &place)) << words[i];
        ASSERT_TRUE(place) << words[i];
        checked.index->insertEntryAt(*place, checked.records.rows[r], r);
        plain.addWord(words[i], r);
        // Every seventh step removes the row added three steps earlier, so removals are spread
        // through the build.
        if (i % 7 == 6) {   // take an earlier word out again
            const RowId gone = row(static_cast<std::int32_t>(i - 3));
            checked.removeRow(gone);
            plain.removeRow(gone);
        }
    }
    checked.index->verify();
    EXPECT_EQ(checked.rowsInOrder(), plain.rowsInOrder());
    // Equal page counts show the checked inserts split pages just as full inserts did.
    EXPECT_EQ(checked.store.pageCount(), plain.store.pageCount());
    for (const std::string& w : checked.wordsInOrder()) {
        std::optional<KeyPath> place;
        // Every stored word must now fail the check, and no place may come back for a duplicate.
        EXPECT_FALSE(checked.index->isUnique(checked.wordRecord(w), &place)) << w;
        EXPECT_FALSE(place) << w;
    }
}

TEST(BTreeRecordIndex, SeekConditionsInBothDirections)
{
    RecordIndexFixture f = dictionary(false);
    f.addWord("b", row(1));
    f.addWord("d", row(2));
    f.addWord("d", row(3));
    f.addWord("f", row(4));
    struct Case {
        std::string key;
        SeekCondition condition;
        SeekDirection direction;
        std::optional<RowId> expected;
    };
    using enum SeekCondition;
    const SeekDirection fwd = SeekDirection::Forward;
    const SeekDirection back = SeekDirection::Backward;
    for (const Case& c : {
             // Forward returns the first matching entry in index order and backward the last. So
             // Equal "d" gives row 2 forward and row 3 backward, and LessOrEqual "d" gives row 1
             // forward but row 3 backward.
             Case{"d", Equal, fwd, row(2)},         Case{"d", Equal, back, row(3)},
             Case{"c", Equal, fwd, std::nullopt},   Case{"d", Less, fwd, row(1)},
             Case{"d", Less, back, row(1)},         Case{"b", Less, fwd, std::nullopt},
             Case{"d", Greater, fwd, row(4)},       Case{"d", Greater, back, row(4)},
             Case{"f", Greater, fwd, std::nullopt}, Case{"d", LessOrEqual, fwd, row(1)},
             Case{"d", LessOrEqual, back, row(3)},  Case{"a", LessOrEqual, back, std::nullopt},
             Case{"c", GreaterOrEqual, fwd, row(2)}, Case{"d", GreaterOrEqual, back, row(4)},
             Case{"z", GreaterOrEqual, fwd, std::nullopt}, Case{"z", Less, back, row(4)},
             Case{"a", Greater, fwd, row(1)},       Case{"e", LessOrEqual, back, row(3)},
         }) {
        SearchKey key = f.index->searchKey(f.wordRecord(c.key));
        const std::optional<KeyPath> hit = f.index->seek(key, c.condition, c.direction);
        const std::optional<RowId> got = hit ? std::optional(f.index->rowIdAt(*hit)) : std::nullopt;
        EXPECT_EQ(got, c.expected) << c.key << " condition " << static_cast<int>(c.condition)
                                   << (c.direction == fwd ? " forward" : " backward");
    }
}

TEST(BTreeRecordIndex, SeeksAcrossManyLeavesAndTruncatedDuplicates)
{
    // Small pages: many leaves and three levels; a run of words sharing their first 20
    // characters spreads over several leaves.
    RecordIndexFixture f = dictionary(false, 512);
    const std::vector<std::string> words = wordsWithSharedStarts(3);
    for (std::size_t i = 0; i < words.size(); ++i)
        f.addWord(words[i], row(static_cast<std::int32_t>(i)));
    f.index->verify();

    std::vector<std::string> sorted = f.wordsInOrder();
    ASSERT_EQ(sorted.size(), words.size());
    // The 60 prefixed words start with 'a' and sort before the 'w' words. So sorted[5] lies inside
    // the run of equal stored keys. sorted[359] is the last word, so its Greater seek finds
    // nothing.
    for (const std::string& w : {sorted[5], sorted[301], sorted[320], sorted[359]}) {
        const auto at = std::find(sorted.begin(), sorted.end(), w) - sorted.begin();
        SearchKey key = f.index->searchKey(f.wordRecord(w));
        auto found = [&](SeekCondition c, SeekDirection d) {
            const std::optional<KeyPath> hit = f.index->seek(key, c, d);
            return hit ? f.wordAt(*hit) : std::string("-");
        };
        EXPECT_EQ(found(SeekCondition::Equal, SeekDirection::Forward), w);
        // A Greater seek must skip every equal stored key whose full value is not larger, even
        // across a leaf boundary.
        EXPECT_EQ(found(SeekCondition::Greater, SeekDirection::Forward),
                  at + 1 < static_cast<long>(sorted.size()) ? sorted[static_cast<std::size_t>(at + 1)] : "-")
            << w;
        EXPECT_EQ(found(SeekCondition::Less, SeekDirection::Backward),
                  at > 0 ? sorted[static_cast<std::size_t>(at - 1)] : "-")
            << w;
    }
}

TEST(BTreeRecordIndex, NullsSortFirstAndAfterInDescendingColumns)
{
    for (const bool descending : {false, true}) {
        RecordIndexFixture f = numbers(descending);
        for (const int n : {5, -3, 12})
            f.addRecord([&] {
                std::vector<std::byte> r = f.builder.blank();
                f.builder.setInt32(r, 0, n);
                return r;
            }(), row(n + 10));
        // A blank record leaves N NULL.
        f.addRecord(f.builder.blank(), row(0));   // N is NULL
        // NULL sorts first in ascending order and therefore last once the column is descending.
        const std::vector<RowId> ascending = {row(0), row(7), row(15), row(22)};
        std::vector<RowId> expected = ascending;
        if (descending)
            std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(f.rowsInOrder(), expected) << (descending ? "descending" : "ascending");
        f.index->verify();
    }
}

TEST(BTreeRecordIndex, NavigationAndRecordNumbers)
{
    RecordIndexFixture f = dictionary(false, 512);
    std::vector<int> order(400);
    for (int i = 0; i < 400; ++i)
        order[static_cast<std::size_t>(i)] = i;
    // Random insertion order over 512-byte pages spreads the words across many leaves.
    std::shuffle(order.begin(), order.end(), std::mt19937(5));
    for (const int i : order)
        f.addWord(word(i), row(i));

    for (const int i : {0, 1, 57, 398, 399}) {
        // Record numbers start at 1: word(i) is the (i + 1)th entry.
        EXPECT_EQ(f.index->recNo(f.wordRecord(word(i)), row(i)), i + 1);
        EXPECT_EQ(f.index->rowIdOfRecNo(i + 1), row(i));
    }
    // A key that exists with a row id it is not stored with has no record number, giving -1.
    EXPECT_EQ(f.index->recNo(f.wordRecord(word(3)), row(4)), -1);
    EXPECT_THAT(engineErrorText([&] { f.index->rowIdOfRecNo(401); }),
                HasSubstr("Cannot set RecNo greater than RecordCount"));

    std::vector<RowId> backwards;
    std::optional<KeyPath> p = f.index->last();
    for (bool more = p.has_value(); more; more = f.index->prior(*p))
        backwards.push_back(f.index->rowIdAt(*p));
    std::reverse(backwards.begin(), backwards.end());
    EXPECT_EQ(backwards, f.rowsInOrder());

    KeyPath a = *f.index->first();
    KeyPath b = a;
    ASSERT_TRUE(f.index->next(b));
    // An earlier position compares as -1, an equal one as 0.
    EXPECT_EQ(KeyPath::compare(a, b), -1);
    EXPECT_EQ(KeyPath::compare(b, b), 0);

    KeyPath none;
    // A default KeyPath holds no position, so it cannot be moved.
    EXPECT_THAT(engineErrorText([&] { f.index->next(none); }), HasSubstr("Index error: invalid position"));

    RecordIndexFixture empty = dictionary();
    EXPECT_FALSE(empty.index->first().has_value());
    EXPECT_THAT(engineErrorText([&] { empty.index->rowIdOfRecNo(1); }),
                HasSubstr("Cannot retrieve record from empty index"));
}

TEST(BTreeRecordIndex, EstimateBetweenTwoKeys)
{
    RecordIndexFixture f = numbers();
    for (int n = 0; n < 3000; ++n) {
        std::vector<std::byte> r = f.builder.blank();
        f.builder.setInt32(r, 0, n);
        f.addRecord(std::move(r), row(n));
    }
    auto key = [&](int n) {
        std::vector<std::byte> r = f.builder.blank();
        f.builder.setInt32(r, 0, n);
        return f.index->searchKey(r);
    };
    SearchKey lower = key(1000);
    SearchKey upper = key(1999);
    const std::int64_t estimate =
        f.index->estimate(lower, SeekCondition::GreaterOrEqual, upper, SeekCondition::LessOrEqual, 3000);
    // Keys 1000 to 1999 inclusive cover exactly 1000 of the 3000 rows; the estimate may miss by up
    // to 60.
    EXPECT_NEAR(static_cast<double>(estimate), 1000, 60);

    SearchKey above = key(5000);
    // A lower bound above the upper one gives 0.
    EXPECT_EQ(f.index->estimate(above, SeekCondition::Greater, upper, SeekCondition::Less, 3000), 0);
}

TEST(BTreeRecordIndex, UpdateMovesTheEntryOnlyWhenTheKeyChanges)
{
    RecordIndexFixture f = dictionary(false);
    f.addWord("alpha", row(1));
    f.addWord("beta", row(2));
    std::vector<std::byte> same = f.wordRecord("alpha");
    // Field 1 is not part of the key, so the entry stays where it is and updateEntry returns
    // false.
    f.builder.setInt32(same, 1, 77);   // another field (the memo reference) changes
    EXPECT_FALSE(f.index->updateEntry(f.records.rows[row(1)], same, row(1)));

    const std::vector<std::byte> renamed = f.wordRecord("gamma");
    EXPECT_TRUE(f.index->updateEntry(f.records.rows[row(1)], renamed, row(1)));
    // The fixture's stored row must follow the update, because later listings read words from it.
    f.records.rows[row(1)] = renamed;
    EXPECT_THAT(f.wordsInOrder(), ElementsAre("beta", "gamma"));
    // The last argument limits the comparison to the first column.
    EXPECT_EQ(f.index->compareFullKeys(f.wordRecord("beta"), renamed, 1), -1);
}

TEST(BTreeRecordIndex, DefinitionsThatCannotBeIndexed)
{
    testsupport::MemoryPageStore store;
    FieldDefs fields = testsupport::dictionaryFields();
    fields.add(testsupport::makeField("Long", 2, 3000));
    struct Case {
        IndexDef def;
        const char* message;
    };
    IndexDef untruncated = testsupport::makeIndex({"Long"});
    untruncated.columns[0].maxIndexedSize = 3000;
    for (Case c : {
             // The key size in the last message follows the 23-byte layout above: 1 + 3000 + 2 =
             // 3003.
             Case{testsupport::makeIndex({"Transl"}), "Cannot index BLOB field 'Transl'. Direct indexing"},
             Case{testsupport::makeIndex({"Nope"}), "Cannot find index field 'Nope'"},
             Case{untruncated, "Index key is too large. Index 'Long', key size 3003"},
         }) {
        EXPECT_THAT(engineErrorText([&] { BTreeRecordIndex(store, fields, c.def, nullptr); }),
                    HasSubstr(c.message));
    }
    IndexDef rootless = testsupport::makeIndex({"Word"});
    // A definition with no root page still constructs; the failure only comes on the first page
    // access.
    BTreeRecordIndex index(store, fields, rootless, nullptr);
    EXPECT_THAT(engineErrorText([&] { index.first(); }), HasSubstr("Invalid page number"));
}

TEST(BTreeRecordIndex, DeletingEveryEntryCollapsesTheRootToALeaf)
{
    RecordIndexFixture f = dictionary(false, 1024);
    const std::int32_t root = f.def.rootPageNo;
    std::vector<int> order(2000);
    for (int i = 0; i < 2000; ++i)
        order[static_cast<std::size_t>(i)] = i;
    std::mt19937 rng(11);
    std::shuffle(order.begin(), order.end(), rng);
    for (const int i : order)
        f.addWord(word(i), row(i));
    // 2000 words on 1024-byte pages need at least three levels, so node pages are merged away too.
    ASSERT_GE(f.index->first()->depth(), 3);

    std::shuffle(order.begin(), order.end(), rng);
    for (const int i : order)
        f.removeRow(row(i));
    EXPECT_FALSE(f.index->first().has_value());
    // After every delete the root keeps its page number and ends as an empty leaf, and every other
    // page is freed.
    EXPECT_EQ(f.def.rootPageNo, root);
    EXPECT_EQ(f.store.pageCount(), 1u);
    const BTreePage page = BTreePage::open(f.store.getPage(root), 23, 6);
    EXPECT_TRUE(page.isRoot());
    EXPECT_TRUE(page.isLeaf());
    EXPECT_EQ(page.entryCount(), 0);
}

TEST(BTreeRecordIndex, DropAndEmptyFreeThePages)
{
    RecordIndexFixture f = dictionary(false);
    for (int i = 0; i < 500; ++i)
        f.addWord(word(i), row(i));
    const std::int32_t root = f.def.rootPageNo;
    // empty() frees every page but the root and keeps the root's page number.
    f.index->empty();
    EXPECT_EQ(f.store.pageCount(), 1u);
    EXPECT_FALSE(f.index->first().has_value());
    EXPECT_EQ(f.def.rootPageNo, root);

    f.addWord("again", row(1));
    // drop() frees the root as well and writes -1 into the definition's root page number.
    f.index->drop();
    EXPECT_EQ(f.store.pageCount(), 0u);
    EXPECT_EQ(f.def.rootPageNo, -1);
    EXPECT_EQ(f.store.handlesOut(), 0);
}

TEST(BTreeRecordIndex, WideStringKeysKeepMaxIndexedSizeBytes)
{
    FieldDefs fields;
    fields.add(testsupport::makeField("Word", 4, 40));   // WIDESTRING: 82 bytes in memory
    RecordIndexFixture f(std::move(fields), testsupport::makeIndex({"Word"}, true));
    EXPECT_EQ(f.index->keys().keySize(), 23);   // 20 bytes hold 10 characters
    // Cyrillic letters take two UTF-8 bytes each, and these ten fill the 20 kept bytes. The two
    // words below then share a stored key, and their full values set the order: "…а" before "…к".
    const std::string prefix = "абвгдежзий";      // 10 characters
    f.addWord(prefix + "к", row(1));
    f.addWord(prefix + "а", row(2));
    EXPECT_TRUE(f.index->isUnique(f.wordRecord(prefix + "б")));
    EXPECT_FALSE(f.index->isUnique(f.wordRecord(prefix + "к")));
    EXPECT_EQ(f.rowsInOrder(), (std::vector<RowId>{row(2), row(1)}));
    f.index->verify();
}

TEST(BTreeRecordIndex, CaseInsensitiveColumnLeavesTheOrderToTheNextColumn)
{
    FieldDefs fields;
    fields.add(testsupport::makeField("Word", 2, 240));
    fields.add(testsupport::makeField("N", 7));
    IndexDef def = testsupport::makeIndex({"Word", "N"}, true);
    def.columns[0].caseInsensitive = true;
    RecordIndexFixture f(std::move(fields), std::move(def));
    auto record = [&](std::string_view w, int n) {
        std::vector<std::byte> r = f.wordRecord(w);
        f.builder.setInt32(r, 1, n);
        return r;
    };
    // Ignoring case, the first three words are equal, so N orders them: ДОМ (1), Дом (2), дом (3).
    // "дама" sorts before all three.
    f.addRecord(record("Дом", 2), row(1));
    f.addRecord(record("дом", 3), row(2));
    f.addRecord(record("ДОМ", 1), row(3));
    f.addRecord(record("дама", 9), row(4));
    EXPECT_EQ(f.rowsInOrder(), (std::vector<RowId>{row(4), row(3), row(1), row(2)}));
    // "дОм" with N = 3 matches row 2 in both columns when case is ignored; with N = 4 it matches
    // nothing.
    EXPECT_FALSE(f.index->isUnique(record("дОм", 3)));
    EXPECT_TRUE(f.index->isUnique(record("дОм", 4)));

    // A search on the first column alone finds the first of the three.
    SearchKey key = f.index->searchKey(record("дом", 0), 1);
    const std::optional<KeyPath> hit = f.index->seek(key, SeekCondition::Equal, SeekDirection::Forward);
    ASSERT_TRUE(hit);
    EXPECT_EQ(f.index->rowIdAt(*hit), row(3));
}
