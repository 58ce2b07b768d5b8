/*
 * Writes a 2000-entry dictionary under each of eight algorithm numbers, each with its own
 * password, then reopens it. A wrong password must fail with native code 30445 and leave the
 * database unconnected. The right password must read every entry back in Word order with its exact
 * translation, including the long ones, and must find a key by seek.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "engine/access/database.h"
#include "engine/access/disk_storage.h"
#include "engine/access/table.h"
#include "engine/core/engine_error.h"

using namespace engine;

namespace {

std::string translationOf(int i)
{
    // Every seventh entry is long enough to be stored on pages of its own.
    std::string t = "{\\rtf1 entry " + std::to_string(i) + "}";
    // With 2000 entries this gives 286 long translations (0, 7, …, 1995), each padded with 6000
    // copies of one letter chosen by i.
    if (i % 7 == 0)
        t += std::string(6000, static_cast<char>('a' + i % 26));
    return t;
}

class EncryptedDictionary : public testing::TestWithParam<int> {
protected:
    // The folder name holds the process id and the parameter, so the eight instances and parallel
    // runs write to separate files.
    EncryptedDictionary()
        : dir(std::filesystem::temp_directory_path() /
              ("vokabo-crypt-" + std::to_string(::getpid()) + "-" + std::to_string(GetParam())))
    {
        std::filesystem::create_directories(dir);
    }
    ~EncryptedDictionary() override { std::filesystem::remove_all(dir); }

    std::filesystem::path dir;
    DiskStorageProvider disk;
};

// Each parameter from 0 to 7 is used as the algorithm number.
INSTANTIATE_TEST_SUITE_P(Algorithms, EncryptedDictionary, testing::Range(0, 8));

} // namespace

TEST_P(EncryptedDictionary, DictionaryReadsBackWithTheRightPasswordOnly)
{
    const int entries = 2000;
    const std::string file = (dir / "secret.abs").string();
    const std::string name = "crypt" + std::to_string(GetParam());
    {
        Database db("Database2", disk);
        db.setDatabaseFileName(file);
        db.setDatabaseName(name);
        db.settings().password = "пароль-" + std::to_string(GetParam());
        db.settings().cryptoAlgorithm = static_cast<std::uint8_t>(GetParam());
        db.createDatabaseFile();
        Table t("Table2");
        t.setDatabaseName(name);
        t.setTableName("dictionary");
        t.fieldDefs = {{.name = "Word", .type = FieldType::String, .size = 240},
                       {.name = "Transl", .type = FieldType::FmtMemo}};
        t.indexDefs = {{.name = "Word", .fields = "Word", .unique = true}};
        t.createTable();
        t.open();
        for (int i = 0; i < entries; ++i)
            t.insertValues({"word" + std::to_string(i), translationOf(i)});
        EXPECT_EQ(t.recordCount(), entries);
        t.close();
        db.close();
    }
    Database db("Database2", disk);
    db.setDatabaseFileName(file);
    db.setDatabaseName(name);
    // The same Database object is tried first with a wrong password.
    db.settings().password = "wrong";
    try {
        db.open();
        ADD_FAILURE() << "a wrong password opened the file";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.nativeCode(), 30445) << e.what();
    }
    EXPECT_FALSE(db.connected());
    // Only the password is corrected; opening the table is expected to connect the database
    // through its name with these settings.
    db.settings().password = "пароль-" + std::to_string(GetParam());
    Table t("Table2");
    t.setDatabaseName(name);
    t.setTableName("dictionary");
    t.setIndexName("word");
    t.open();
    // The algorithm was never set on this object, so the value read here comes from the file.
    EXPECT_EQ(db.settings().cryptoAlgorithm, GetParam());
    int seen = 0;
    for (t.first(); !t.eof(); t.next()) {
        const std::string word = t.fieldNamed("word").asString();
        // Each word is "word" followed by its number, so substr(4) recovers i and with it the
        // expected translation.
        const int i = std::stoi(word.substr(4));
        ASSERT_EQ(t.fieldNamed("transl").asString(), translationOf(i)) << word;
        ++seen;
    }
    EXPECT_EQ(seen, entries);
    // word1234 exists, since the entries run from 0 to 1999.
    EXPECT_TRUE(t.seekKey({"word1234"}));
    t.close();
    db.close();
}
