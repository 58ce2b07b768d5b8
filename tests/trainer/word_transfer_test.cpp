/*
 * Tests moving words between a word file and the user dictionary: saving every word of the word
 * file into the dictionary, and copying the current dictionary entry into the word file. The
 * fixture builds the word file in memory storage and opens its table through the database name
 * "base". Each test builds its dictionary with the dictionary fixture before opening it.
 */
#include <gtest/gtest.h>

#include "dictionary_fixture.h"
#include "engine/access/memory_storage.h"
#include "trainer/word_table_schema.h"
#include "trainer/word_transfer.h"
#include "word_file_fixture.h"

namespace {

// A word file "words.abs" (table "words", natural order) open on "base" beside the user
// dictionary "dict.abs" open on "diction".
class WordTransfer : public testing::Test {
protected:
    void openWords(const Entries& words)
    {
        createWordFile(provider, "words.abs", "words", words);
        wordsDb.setDatabaseFileName("words.abs");
        wordsDb.setDatabaseName("base");
        words_.setDatabaseName("base");
        words_.setTableName("words");
        words_.open();
    }

    std::string currentWord() { return words_.fieldNamed("word").asString(); }

    // Declared first so it is destroyed last, after the database and table that use it.
    engine::MemoryStorageProvider provider;
    engine::Database wordsDb{"Database1", provider};
    engine::Table words_{"Table1"};
};

} // namespace

TEST_F(WordTransfer, SavingAddsMissingWordsAndKeepsExistingEntries)
{
    createDictionaryFile(provider, "dict.abs", {{"house", "{\\rtf1 old}"}});
    OpenDictionary dict(provider, "dict.abs");
    openWords({{"cat", "котка"}, {"house", "{\\rtf1 new}"}, {"Dog", "{\\rtf1 \\b куче}"}});
    words_.next();   // the walk puts the word file back here

    const auto shown = [&] { return QString::fromStdString(currentWord()); };
    // The callback supplies the word text to store; here it reads the word file's current record,
    // so each visited record is saved under its own word.
    saveWordsIntoDictionary(words_, dict.table, shown);

    EXPECT_EQ(currentWord(), "house");
    const Entries expected{{"cat", "котка"}, {"Dog", "{\\rtf1 \\b куче}"}, {"house", "{\\rtf1 old}"}};
    EXPECT_EQ(dict.entries(), expected);   // capitals kept, rich text stored as it was

    saveWordsIntoDictionary(words_, dict.table, shown);
    EXPECT_EQ(dict.entries(), expected);   // a second save adds nothing
}

TEST_F(WordTransfer, SavingStoresTheWordAsShown)
{
    createDictionaryFile(provider, "dict.abs", {});
    OpenDictionary dict(provider, "dict.abs");
    openWords({{"cat", "котка"}});
    // The callback's text is stored as the word, spaces included, while the translation comes from
    // the word file.
    saveWordsIntoDictionary(words_, dict.table, [] { return QStringLiteral(" cat "); });
    EXPECT_EQ(dict.entries(), (Entries{{" cat ", "котка"}}));
}

TEST_F(WordTransfer, SavingIntoAClosedDictionaryStopsOnTheFirstWord)
{
    createDictionaryFile(provider, "dict.abs", {});
    OpenDictionary dict(provider, "dict.abs");
    openWords({{"cat", "котка"}, {"dog", "куче"}});
    words_.last();
    // With the dictionary closed, the save throws on the first word, and the word file is left on
    // that first record, not on the last one it started from.
    dict.table.close();
    EXPECT_ANY_THROW(saveWordsIntoDictionary(words_, dict.table, [&] { return QString::fromStdString(currentWord()); }));
    EXPECT_EQ(currentWord(), "cat");
}

TEST_F(WordTransfer, CopyingAnEntryIsRefusedWithoutWordFileAndOutsideMemorising)
{
    createDictionaryFile(provider, "dict.abs", {{"house", "{\\rtf1 къща}"}});
    OpenDictionary dict(provider, "dict.abs");
    // No word file is open yet, so the copy is refused with a message instead of adding a record.
    EXPECT_EQ(copyEntryIntoWordFile(dict.table, words_, 0), QStringLiteral("Отворете база данни или създайте нова!"));

    openWords({{"cat", "котка"}});
    // Exercises 1 to 6 are refused and add nothing; only exercise 0 copies.
    for (int exercise = 1; exercise <= 6; ++exercise) {
        EXPECT_EQ(copyEntryIntoWordFile(dict.table, words_, exercise),
                  QStringLiteral("Възможно само в упражнение \"Запомняне\"!"))
            << exercise;
    }
    EXPECT_EQ(words_.recordCount(), 1);

    EXPECT_EQ(copyEntryIntoWordFile(dict.table, words_, 0), std::nullopt);
    EXPECT_EQ(words_.recordCount(), 2);
    EXPECT_EQ(currentWord(), "house");   // the new word is current
    EXPECT_EQ(words_.fieldNamed("transl").asString(), "{\\rtf1 къща}");
}

TEST_F(WordTransfer, CopyingADuplicateIntoAUniqueWordTableChangesNothing)
{
    createDictionaryFile(provider, "dict.abs", {{"house", "{\\rtf1 къща}"}});
    OpenDictionary dict(provider, "dict.abs");
    // A word file made like a dictionary: with the unique index "Word".
    createDictionaryFile(provider, "words.abs", {{"cat", "котка"}, {"house", "дом"}});
    wordsDb.setDatabaseFileName("words.abs");
    wordsDb.setDatabaseName("base");
    words_.setDatabaseName("base");
    words_.setTableName("dictionary");
    words_.open();

    // No message comes back, yet the record count and the existing "house" translation are
    // unchanged, and the current record stays "cat".
    EXPECT_EQ(copyEntryIntoWordFile(dict.table, words_, 0), std::nullopt);
    EXPECT_EQ(words_.recordCount(), 2);
    EXPECT_EQ(currentWord(), "cat");
    words_.last();
    EXPECT_EQ(words_.fieldNamed("transl").asString(), "дом");
}
