#include <gtest/gtest.h>

#include "dictionary_fixture.h"
#include "engine/access/memory_storage.h"
#include "trainer/dictionary_search.h"

namespace {

// Headwords of a small English dictionary, written before the dictionary is opened.
struct SmallDictionary {
    explicit SmallDictionary(engine::StorageProvider& provider)
    {
        createDictionaryFile(provider, "dict.abs",
                             {{"apple", "ябълка"}, {"house", "къща"}, {"houses", "(not a base form)"}, {"hous", "x"},
                              {"jump", "скачам"}, {"need", "нужда"}, {"cat", "котка"}, {"zoo", "зоопарк"}});
    }
};

class DictionarySearch : public testing::Test {
protected:
    engine::MemoryStorageProvider provider;
    SmallDictionary file{provider};
    OpenDictionary dict{provider, "dict.abs"};
};

} // namespace

TEST_F(DictionarySearch, TypedTextLandsOnExactOrFollowingHeadword)
{
    struct Case {
        const char* typed;
        const char* lands;
    };
    for (const Case c : {
             Case{"house", "house"},
             Case{"HOUSE", "house"},           // searched in lower case
             Case{"  jump \t", "jump"},         // blanks and control characters around do not count
             Case{"ho", "hous"},               // a prefix lands on the first headword starting with it
             Case{"hot", "hous"},              // nothing starts with it: the following headword
             Case{"ca", "cat"},
             Case{"zzz", "zoo"},               // beyond every headword: the last one
             Case{"", "apple"},                // an empty key: the first headword
         }) {
        dict.table.first();
        searchAsTyped(dict.table, QString::fromUtf8(c.typed));
        EXPECT_EQ(dict.headword(), c.lands) << "typed '" << c.typed << "'";
    }
}

TEST_F(DictionarySearch, CopiedTextTriesItsEnglishStems)
{
    struct Case {
        const char* copied;
        CopiedTextLookup outcome;
        const char* lands;
    };
    for (const Case c : {
             Case{"House", CopiedTextLookup::Found, "house"},
             Case{"houses", CopiedTextLookup::Found, "houses"},          // the text itself before its stems
             Case{" apples\r\n", CopiedTextLookup::Found, "apple"},      // without "s"
             Case{"jumped", CopiedTextLookup::Found, "jump"},            // without "ed"
             Case{"needed", CopiedTextLookup::Found, "need"},            // "neede" first, then "need"
             Case{"housed", CopiedTextLookup::Found, "house"},           // without "d" before without "ed"
             Case{"cats.", CopiedTextLookup::Nearest, "hous"},           // no stem for "." endings
             Case{"catalogue", CopiedTextLookup::Nearest, "hous"},
             Case{"   ", CopiedTextLookup::Nothing, "jump"},             // the current entry stays
             Case{"", CopiedTextLookup::Nothing, "jump"},
         }) {
        dict.table.first();
        searchAsTyped(dict.table, "jump");
        EXPECT_EQ(lookUpCopiedText(dict.table, QString::fromUtf8(c.copied)), c.outcome) << c.copied;
        EXPECT_EQ(dict.headword(), c.lands) << c.copied;
    }
}

TEST_F(DictionarySearch, ClosedDictionaryRaisesTheClosedTableError)
{
    dict.table.close();
    try {
        searchAsTyped(dict.table, "house");
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Table2: Cannot perform this operation on a closed dataset");
    }
    EXPECT_ANY_THROW(lookUpCopiedText(dict.table, "house"));
}
