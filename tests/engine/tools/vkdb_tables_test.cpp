// vkdb import, export, dump, check and repair on word and dictionary tables, run as the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>

#include "engine/access/database.h"
#include "engine/access/disk_storage.h"
#include "engine/access/table.h"
#include "engine/core/collation.h"
#include "engine/core/text_codec.h"
#include "engine/file/file_test_support.h"
#include "engine/support/child_process.h"
#include "engine/support/temp_dir.h"

using testing_support::RunResult;
using testing_support::runProgram;
using testing_support::TempDir;

namespace {

// Starts the vkdb program built at VKDB_PATH as a child process and returns its exit code and
// captured output streams. Each call is a separate process, so a test step sees only what earlier
// calls left on disk.
RunResult vkdb(const std::vector<std::string>& args)
{
    return runProgram(VKDB_PATH, args);
}

void writeText(const std::string& path, const std::string& text)
{
    // Binary mode keeps the UTF-8 bytes and "\n" line ends unchanged. The temporary stream is
    // flushed and closed at the end of this statement, before the next vkdb call reads the file.
    std::ofstream(path, std::ios::binary) << text;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string out;
    // Every line gets a "\n", the last included, so {"a", "b"} gives "a\nb\n": the same shape the
    // TSV export prints.
    for (const auto& l : lines)
        out += l + "\n";
    return out;
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    // getline drops the line ends, and a trailing "\n" adds no empty entry, so "a\nb\n" gives
    // {"a", "b"}. This is the inverse of joined.
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// The lines sorted by their word as the dictionary index orders it.
std::vector<std::string> sortedByWord(std::vector<std::string> lines)
{
    // The comparison uses the case-sensitive collation on the word re-encoded to 8 bits, not byte
    // order of the UTF-8 text, so the expected order can match the export. The word is the text
    // before the first tab; a line with no tab is compared whole.
    const auto& collation = engine::Collation::of(engine::CaseRule::Sensitive);
    const auto word = [](const std::string& l) { return engine::encode8bit(l.substr(0, l.find('\t'))); };
    std::sort(lines.begin(), lines.end(),
              [&](const std::string& a, const std::string& b) { return collation.compare(word(a), word(b)) < 0; });
    return lines;
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The header of every translation the importer writes from the markup, and its end.
constexpr const char* kRtfStart =
    "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fnil\\fcharset204 Tahoma;}}\\viewkind4\\uc1\\pard\\f0\\fs20 ";
constexpr const char* kRtfEnd = "\\par}";

} // namespace

TEST(VkdbTables, ImportSkipsDuplicatesThenCheckAndExportGiveTheLinesBackSorted)
{
    TempDir dir;
    const std::vector<std::string> lines = {
        "water\tвода",
        "дом\thouse, home",
        "été\t{\\rtf1 лято}",
        "apple\tябълка",
        "Apple\tкомпания",   // another key: the index tells capitals apart
        "co-op\tкооперация",
        "coop\tкокошарник",
        "вода\twater",
    };
    std::vector<std::string> source = lines;
    source.insert(source.begin() + 3, "water\tводна площ");
    writeText(dir.file("words.tsv"), joined(source));
    const std::string db = dir.file("dict.abs");

    // "--create dictionary" makes both the database file and a table of the dictionary kind before
    // the lines are read.
    const auto imported = vkdb({"import", db, "dictionary", dir.file("words.tsv"), "--create", "dictionary"});
    // A duplicate alone does not fail a lax import: the exit code stays 0 while both the skip and
    // the unique-constraint message go to the error stream.
    EXPECT_EQ(imported.exitCode, 0) << imported.err;
    EXPECT_TRUE(contains(imported.err, "words.tsv:4: duplicate 'water' skipped")) << imported.err;
    EXPECT_TRUE(contains(imported.err, "Constraint unique 'C_Unique$Word' violated")) << imported.err;
    EXPECT_TRUE(contains(imported.out, "Imported 8 records")) << imported.out;

    const auto check = vkdb({"check", db});
    EXPECT_EQ(check.exitCode, 0) << check.out;
    // The whole check output is pinned, so any extra warning line would fail the test.
    EXPECT_EQ(check.out, "Table 'dictionary': 8 records, sound\nNo problems found in 1 table\n");

    const auto exported = vkdb({"export", db, "dictionary", "--format", "tsv"});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    // The expected lines are the original eight, without the repeat, sorted by word. The export
    // therefore follows the index order, not the file order: "дом" is second in the file but not
    // in the output.
    EXPECT_EQ(linesOf(exported.out), sortedByWord(lines));

    // Importing the same file again adds nothing: every word is there already.
    const auto again = vkdb({"import", db, "dictionary", dir.file("words.tsv")});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_TRUE(contains(again.out, "Imported 0 records")) << again.out;
    EXPECT_TRUE(contains(again.out, "the table holds 8 records")) << again.out;
}

TEST(VkdbTables, AWordTableKeepsTheOrderOfItsLinesAndRefusesRepeatedWords)
{
    TempDir dir;
    writeText(dir.file("demo.tsv"), "zebra\tзебра\nant\tмравка\nzebra\tзебра\nmole\tкъртица\n");
    const std::string db = dir.file("demo.abs");
    const auto imported = vkdb({"import", db, "demo", dir.file("demo.tsv"), "--create", "word"});
    EXPECT_EQ(imported.exitCode, 0) << imported.err;
    EXPECT_TRUE(contains(imported.err, "demo.tsv:3: duplicate 'zebra' skipped")) << imported.err;
    const auto exported = vkdb({"export", db, "demo", "--format", "tsv"});
    EXPECT_EQ(exported.out, "zebra\tзебра\nant\tмравка\nmole\tкъртица\n");
    const auto dump = vkdb({"dump", db, "demo"});
    // The dump reports no index, yet the repeated "zebra" was still refused above.
    EXPECT_TRUE(contains(dump.out, "Indexes: none\n")) << dump.out;
    EXPECT_TRUE(contains(dump.out, "Records: 3 in physical order\n")) << dump.out;
}

TEST(VkdbTables, UnreadableLinesAreNamedAndStrictImportsFail)
{
    struct Case {
        std::string line;
        const char* error;
    };
    // The cases are a missing tab, an empty word, invalid UTF-8, unbalanced '*', '_' and '[' ']'
    // markup, and a 241-byte word, one byte over the 240-byte Word field.
    for (const Case& c : {
             Case{"no tab here", "no TAB between the word and its translation"},
             Case{"\tпразна дума", "empty word"},
             Case{"bad\t\xff\xfe", "not valid UTF-8"},
             Case{"star\t*unpaired", "'*' without its closing pair"},
             Case{"nest\t*a _b_ c*", "'_' inside '*"},
             Case{"ipa\t[ha_ʊs]", "'_' inside a transcription"},
             Case{"open\t[haʊs", "'[' without ']'"},
             Case{"close\thaʊs]", "']' without '['"},
             Case{std::string(241, 'w') + "\tдълга", "value of field 'Word' takes 241 bytes; the field holds 240"},
         }) {
        TempDir dir;
        writeText(dir.file("s.tsv"), "good\tдобър\n" + c.line + "\n");
        const std::string db = dir.file("d.abs");
        const auto r = vkdb({"import", db, "dictionary", dir.file("s.tsv"), "--create", "dictionary"});
        // An unreadable line makes even a lax import exit with 1, but records read before it stay:
        // "Imported 1 records".
        EXPECT_EQ(r.exitCode, 1) << c.line;
        EXPECT_TRUE(contains(r.err, "s.tsv:2: " + std::string(c.error))) << c.line << "\n" << r.err;
        EXPECT_TRUE(contains(r.out, "Imported 1 records")) << r.out;

        const std::string strictDb = dir.file("strict.abs");
        const auto strict = vkdb({"import", strictDb, "dictionary", dir.file("s.tsv"), "--create", "dictionary", "--strict"});
        EXPECT_EQ(strict.exitCode, 1) << c.line;
        // With --strict the whole import is abandoned, and the database file it would have created
        // does not exist afterwards.
        EXPECT_FALSE(std::filesystem::exists(strictDb)) << c.line;
    }

    TempDir dir;
    writeText(dir.file("dup.tsv"), "a\tа\nb\tб\na\tа\n");
    const auto lax = vkdb({"import", dir.file("lax.abs"), "dictionary", dir.file("dup.tsv"), "--create", "dictionary"});
    EXPECT_EQ(lax.exitCode, 0) << lax.err;
    const auto strict = vkdb({"import", dir.file("strict.abs"), "dictionary", dir.file("dup.tsv"), "--create",
                              "dictionary", "--strict"});
    EXPECT_EQ(strict.exitCode, 1);
    EXPECT_TRUE(contains(strict.err, "dup.tsv:3: duplicate 'a' skipped")) << strict.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("strict.abs")));
}

TEST(VkdbTables, TheMarkupBecomesRichText)
{
    struct Case {
        const char* translation;
        std::string stored;
    };
    for (const Case& c : {
             Case{"[haʊs] _същ._ къща; *our house* — нашата къща",
                  std::string(kRtfStart) + "[ha\\u650?s] {\\i \\'f1\\'fa\\'f9.} \\'ea\\'fa\\'f9\\'e0; {\\b our house} "
                                           "\\'97 \\'ed\\'e0\\'f8\\'e0\\'f2\\'e0 \\'ea\\'fa\\'f9\\'e0" + kRtfEnd},
             Case{"[mɛzɔ̃] _ж._ {дом} \\ à", std::string(kRtfStart) + "[m\\u603?z\\u596?\\u771?] {\\i \\'e6.} \\{\\'e4\\'ee\\'ec\\} "
                                                                     "\\\\ \\u224?" + kRtfEnd},
             Case{"кон, магаре", "\xea\xee\xed, \xec\xe0\xe3\xe0\xf0\xe5"},   // plain text, 8-bit rule
             Case{"{\\rtf1 as given}", "{\\rtf1 as given}"},
         }) {
        TempDir dir;
        writeText(dir.file("s.tsv"), std::string("word\t") + c.translation + "\n");
        // ASSERT ends this test at once if the import fails, since the export below would then
        // compare nothing useful.
        ASSERT_EQ(vkdb({"import", dir.file("d.abs"), "demo", dir.file("s.tsv"), "--create", "word"}).exitCode, 0);
        // The export shows the stored bytes by the 8-bit rule; RTF is plain ASCII.
        const auto exported = vkdb({"export", dir.file("d.abs"), "demo", "--format", "tsv"});
        // The expectation is decode8bit of the stored bytes, not the source translation, because
        // the stored form is what the export reads back.
        EXPECT_EQ(exported.out, "word\t" + engine::decode8bit(c.stored) + "\n") << c.translation;
    }
}

TEST(VkdbTables, ALongTranslationReadsBackEqual)
{
    TempDir dir;
    std::string translation = "{\\rtf1 ";
    // The prefix "{\rtf1 " is 7 bytes, so the loop appends 9992 cycling letters a…z to reach 9999,
    // and the closing "}" brings it to exactly 10000. Starting with {\rtf1 keeps the text stored
    // as given, so it can be compared byte for byte.
    for (int i = 0; translation.size() < 9999; ++i)
        translation += static_cast<char>('a' + i % 26);
    translation += "}";
    ASSERT_EQ(translation.size(), 10000u);
    writeText(dir.file("long.tsv"), "long\t" + translation + "\nshort\tкратък\n");
    ASSERT_EQ(vkdb({"import", dir.file("d.abs"), "dictionary", dir.file("long.tsv"), "--create", "dictionary"}).exitCode, 0);
    const auto exported = vkdb({"export", dir.file("d.abs"), "dictionary", "--format", "tsv"});
    // "long" sorts before "short", so the index order and the file order agree here.
    EXPECT_EQ(exported.out, "long\t" + translation + "\nshort\tкратък\n");
    EXPECT_EQ(vkdb({"check", dir.file("d.abs")}).exitCode, 0);
}

TEST(VkdbTables, JsonLinesRoundTripEveryValue)
{
    TempDir dir;
    const std::string source =
        "{\"word\":\"tab\\there\",\"TRANSL\":\"line one\\nline two \\\"quoted\\\" \\u0436\"}\n"
        "{\"Transl\":null,\"Word\":\"no translation\"}\n"
        "{\"Word\":\"emoji \\ud83d\\ude00\",\"Transl\":\"é\"}\n";
    writeText(dir.file("in.jsonl"), source);
    ASSERT_EQ(vkdb({"import", dir.file("a.abs"), "dictionary", dir.file("in.jsonl"), "--create", "dictionary"}).exitCode, 0);
    const auto first = vkdb({"export", dir.file("a.abs"), "dictionary"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    // The export writes the names "Word" and "Transl" in field order and the records in word
    // order: "emoji", "no translation", "tab\there". Non-ASCII text is written as UTF-8, while the
    // tab, the line break and the quotes stay escaped.
    EXPECT_EQ(first.out,
              "{\"Word\":\"emoji 😀\",\"Transl\":\"é\"}\n"
              "{\"Word\":\"no translation\",\"Transl\":null}\n"
              "{\"Word\":\"tab\\there\",\"Transl\":\"line one\\nline two \\\"quoted\\\" ж\"}\n");

    // Importing the export into a fresh file and exporting again must give the same text, so the
    // JSON-lines form is a fixed point.
    writeText(dir.file("again.jsonl"), first.out);
    ASSERT_EQ(vkdb({"import", dir.file("b.abs"), "dictionary", dir.file("again.jsonl"), "--create", "dictionary"}).exitCode, 0);
    EXPECT_EQ(vkdb({"export", dir.file("b.abs"), "dictionary"}).out, first.out);

    // TSV cannot carry the tab and the line break: the export says which record holds them.
    const auto tsv = vkdb({"export", dir.file("a.abs"), "dictionary", "--format", "tsv"});
    EXPECT_EQ(tsv.exitCode, 1);
    // Record 3 is the position of "tab\there" in index order. The quoted word in the message
    // contains the real tab character.
    EXPECT_TRUE(contains(tsv.err, "record 3 ('tab\there'): field 'Word' holds a tab or a line break")) << tsv.err;

    struct Case {
        const char* line;
        const char* error;
    };
    // Columns are 1-based. "{\"Word\":\"x\"," is 12 characters, so a member name was expected at
    // column 13, past its end. In "{\"Word\":[1]}" the '[' is character 9.
    for (const Case& c : {
             Case{"{\"Word\":\"x\",\"Meaning\":\"y\"}", "table 'dictionary' has no field 'Meaning'"},
             Case{"{\"Word\":\"x\",", "JSON: a member name in quotes expected at column 13"},
             Case{"[\"x\"]", "JSON: '{' expected at column 1"},
             Case{"{\"Word\":[1]}", "JSON: nested objects and arrays are not field values at column 9"},
         }) {
        writeText(dir.file("bad.jsonl"), std::string(c.line) + "\n");
        // These imports go into the existing a.abs without --create. Each fails with 1 and
        // prefixes the message with the file name and line.
        const auto r = vkdb({"import", dir.file("a.abs"), "dictionary", dir.file("bad.jsonl")});
        EXPECT_EQ(r.exitCode, 1) << c.line;
        EXPECT_TRUE(contains(r.err, "bad.jsonl:1: " + std::string(c.error))) << r.err;
    }
}

TEST(VkdbTables, DeletingHalfTheRecordsAtRandomKeepsTheFileSound)
{
    TempDir dir;
    std::vector<std::string> lines;
    for (int i = 0; i < 400; ++i)
        lines.push_back("word" + std::to_string(i) + "\t" + std::string(50 + i * 7 % 900, 'x'));
    writeText(dir.file("many.tsv"), joined(lines));
    const std::string file = dir.file("d.abs");
    ASSERT_EQ(vkdb({"import", file, "dictionary", dir.file("many.tsv"), "--create", "dictionary"}).exitCode, 0);

    std::vector<std::string> kept;
    {
        engine::DiskStorageProvider disk;
        // The file is opened in this process through the engine's Table API. The database name
        // "diction" set on both objects is what attaches the table to this database.
        engine::Database db("Database2", disk);
        db.setDatabaseFileName(file);
        db.setDatabaseName("diction");
        engine::Table table("Table2");
        table.setDatabaseName("diction");
        table.setTableName("dictionary");
        // Opening through the word index makes first/next visit records in the same order the
        // export uses, which the final export comparison needs.
        table.setIndexName("word");
        table.open();
        // A fixed seed makes the same records get deleted on every run.
        std::mt19937 random(20240613);
        while (table.recordCount() > 200) {
            // Record numbers are 1-based, and the upper bound is re-read on each pass as the count
            // shrinks, so any remaining record can be picked. The loop ends at exactly 200
            // records.
            table.setRecNo(std::uniform_int_distribution<std::int64_t>(1, table.recordCount())(random));
            table.deleteRecord();
        }
        for (table.first(); !table.eof(); table.next())
            kept.push_back(table.fieldNamed("word").asString() + "\t" + table.fieldNamed("transl").asString());
        // The database is closed, and the block ends so the engine objects are gone, before the
        // vkdb child process reads the file.
        db.close();
    }
    const auto check = vkdb({"check", file});
    EXPECT_EQ(check.exitCode, 0) << check.out;
    EXPECT_TRUE(contains(check.out, "Table 'dictionary': 200 records, sound")) << check.out;
    EXPECT_EQ(linesOf(vkdb({"export", file, "dictionary", "--format", "tsv"}).out), kept);
}

TEST(VkdbTables, RepairRebuildsAFileThatWasNotClosedCorrectly)
{
    TempDir dir;
    writeText(dir.file("s.tsv"), "b\tб\na\tа\n");
    const std::string file = dir.file("d.abs");
    ASSERT_EQ(vkdb({"import", file, "dictionary", dir.file("s.tsv"), "--create", "dictionary"}).exitCode, 0);

    // On a file that was closed correctly, repair changes nothing and still exits with 0.
    const auto clean = vkdb({"repair", file});
    EXPECT_EQ(clean.exitCode, 0);
    EXPECT_TRUE(contains(clean.out, "Database file was closed correctly: nothing to repair\n")) << clean.out;

    file_test::poke<std::uint8_t>(file, 42, 1);   // DatabaseState: a commit was interrupted
    // After the state byte is changed, check must refuse the file with exit code 1.
    const auto check = vkdb({"check", file});
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_TRUE(contains(check.out, "File: the file was not closed correctly")) << check.out;

    const auto repair = vkdb({"repair", file});
    EXPECT_EQ(repair.exitCode, 0) << repair.out << repair.err;
    EXPECT_TRUE(contains(repair.out, "Database file was not correctly closed last time: repairing it\n"
                                     "Repairing Database... 0%\nRepairing Database... 100%\n"))
        << repair.out;
    // After the rebuild, repair runs the same per-table report as check.
    EXPECT_TRUE(contains(repair.out, "Table 'dictionary': 2 records, sound")) << repair.out;
    EXPECT_EQ(vkdb({"check", file}).exitCode, 0);
    // The output "a" before "b", though the file listed "b" first, shows the rebuilt index still
    // orders the export.
    EXPECT_EQ(vkdb({"export", file, "dictionary", "--format", "tsv"}).out, "a\tа\nb\tб\n");
}

TEST(VkdbTables, DumpShowsDefinitionsAndRecords)
{
    TempDir dir;
    // The second line has an empty translation, which the dump shows as NULL.
    writeText(dir.file("s.tsv"), "b\tб\na\t\n");
    ASSERT_EQ(vkdb({"import", dir.file("d.abs"), "dictionary", dir.file("s.tsv"), "--create", "dictionary"}).exitCode, 0);
    // "--limit 1" shows only the first record in index order: "a", though it was the second line
    // of the file.
    const auto dump = vkdb({"dump", dir.file("d.abs"), "dictionary", "--limit", "1"});
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    for (const char* part : {
             "    1  Word    STRING(240)\n",
             "    2  Transl  FORMATTEDMEMO, BLOB blocks of 102400 bytes\n",
             "  Word: on Word (key keeps 20 characters); unique\n",
             "  C_Unique$Word: unique through index Word\n",
             "Records: 2 in the order of index Word, the first 1 shown\n  [1]\n    Word:   a\n    Transl: NULL\n",
         })
        EXPECT_TRUE(contains(dump.out, part)) << part << "in:\n" << dump.out;
    EXPECT_FALSE(contains(dump.out, "[2]"));
}

TEST(VkdbTables, CommandLineMistakes)
{
    TempDir dir;
    writeText(dir.file("s.tsv"), "a\tа\n");
    writeText(dir.file("s.txt"), "a\tа\n");
    const std::string file = dir.file("d.abs");
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* error;
    };
    for (const Case& c : {
             // Usage mistakes exit with 2 and failures found while running exit with 1. For a
             // missing database only the message prefix "Database file '" is matched, since the
             // rest depends on the path.
             Case{{"import", file, "dictionary"}, 2, "missing SOURCE"},
             Case{{"import", file, "t", dir.file("s.tsv"), "--create", "table"}, 2, "--create takes 'dictionary' or 'word'"},
             Case{{"import", file, "t", dir.file("s.txt")}, 1, "is neither a .tsv nor a .jsonl file"},
             Case{{"import", file, "t", dir.file("none.tsv")}, 1, "does not exist"},
             Case{{"import", file, "nothere", dir.file("s.tsv")}, 1, "Table 'nothere' not exists."},
             Case{{"export", file, "dictionary", "--format", "csv"}, 2, "--format takes 'jsonl' or 'tsv'"},
             Case{{"export", dir.file("none.abs"), "dictionary"}, 1, "Database file '"},
             Case{{"dump", file, "dictionary", "--limit", "-1"}, 2, "--limit must be a number"},
             Case{{"check", dir.file("none.abs")}, 1, "does not exist"},
         }) {
        const auto r = vkdb(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args[0] << " " << r.err;
        EXPECT_TRUE(contains(r.err, c.error)) << r.err;
    }
    // An import that broke off leaves no new file behind.
    EXPECT_FALSE(std::filesystem::exists(file));
    ASSERT_EQ(vkdb({"import", file, "dictionary", dir.file("s.tsv"), "--create", "dictionary"}).exitCode, 0);
    // Running the same --create import a second time fails with 1, because the table already
    // exists.
    const auto twice = vkdb({"import", file, "dictionary", dir.file("s.tsv"), "--create", "dictionary"});
    EXPECT_EQ(twice.exitCode, 1);
    EXPECT_TRUE(contains(twice.err, "Cannot create table. Table 'dictionary' already exists")) << twice.err;
}
