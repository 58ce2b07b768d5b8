// The database files the build lays out beside the program, against their text sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/support/child_process.h"

using testing_support::runProgram;

namespace {

namespace fs = std::filesystem;

// The first column of every line of `files`, in order.
std::vector<std::string> headwordsOf(const std::vector<fs::path>& files)
{
    // A line without a tab counts as a whole headword.
    std::vector<std::string> words;
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        for (std::string line; std::getline(in, line);)
            words.push_back(line.substr(0, line.find('\t')));
    }
    return words;
}

// Only .tsv files, sorted, because directory order is unspecified and the headwords are read in
// file order.
std::vector<fs::path> sourcesIn(const fs::path& folder)
{
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".tsv")
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

// The headwords of an exported table, in the order of the export.
std::vector<std::string> exportedHeadwords(const fs::path& file, const std::string& table)
{
    // A failed export is recorded, but its output is still parsed.
    const auto r = runProgram(VKDB_PATH, {"export", file.string(), table, "--format", "tsv"});
    EXPECT_EQ(r.exitCode, 0) << file << ": " << r.err;
    std::vector<std::string> words;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);)
        words.push_back(line.substr(0, line.find('\t')));
    return words;
}

void expectSound(const fs::path& file)
{
    // vkdb check must exit 0; its standard output is shown on failure.
    const auto r = runProgram(VKDB_PATH, {"check", file.string()});
    EXPECT_EQ(r.exitCode, 0) << file << ":\n" << r.out;
}

// Both folders are fixed at compile time by build macros.
const fs::path kData = VOKABO_DATA_DIR;
const fs::path kProgram = VOKABO_PROGRAM_DIR;

} // namespace

TEST(ShippedDatabases, DictionariesHoldEveryHeadwordOfTheirSources)
{
    for (const char* name : {"Dictionary", "eng-bul-eng", "fra-bul-fra"}) {
        const fs::path file = kProgram / "Dictionaries" / (std::string(name) + ".ABS");
        ASSERT_TRUE(fs::exists(file)) << file;
        expectSound(file);
        // Both lists are sorted before comparing, since the export order need not follow the
        // source files; a duplicate headword must appear as often on each side.
        std::vector<std::string> source = headwordsOf(sourcesIn(kData / "dictionaries" / name));
        std::vector<std::string> stored = exportedHeadwords(file, "dictionary");
        std::sort(source.begin(), source.end());
        std::sort(stored.begin(), stored.end());
        EXPECT_EQ(stored, source) << name;
    }
}

TEST(ShippedDatabases, TheSampleWordFileKeepsTheOrderOfItsSource)
{
    const fs::path file = kProgram / "temp" / "demo.abs";
    ASSERT_TRUE(fs::exists(file));
    expectSound(file);
    const auto stored = exportedHeadwords(file, "demo");
    // Here order matters: the export must match demo.tsv line for line, 100 rows.
    EXPECT_EQ(stored.size(), 100u);
    EXPECT_EQ(stored, headwordsOf({kData / "demo.tsv"}));
}
