// vkdb create / info on fresh, damaged and foreign files.
#include <gtest/gtest.h>

#include "engine/file/file_test_support.h"
#include "engine/support/child_process.h"
#include "engine/support/temp_dir.h"

using testing_support::runProgram;
using testing_support::TempDir;

TEST(VkdbInfo, ShowsTheFirstAllocationOfAFreshContainer)
{
    TempDir dir;
    const std::string path = dir.file("fresh.abs");
    ASSERT_EQ(runProgram(VKDB_PATH, {"create", path}).exitCode, 0);
    const auto info = runProgram(VKDB_PATH, {"info", path});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    for (const char* line : {
             "Signature:      DEV0UREVUREZIZUR\n",
             "PageSize:       4096\n",
             "TotalPageCount: 6\n",
             "LastUsedPageNo: 2\n",
             "DatabaseState:  2 (consistent)\n",
             "Offsets:        header 0, password block 76, lock area 356, NextObjectID 376, pages 380\n",
             "File size:      24956 bytes, 6 whole pages\n",
             "       0  PFS Page                  used\n"
             "       1  EAM Page                  used\n"
             "       2  (not written)             used\n"
             "       3  (not written)             free\n"
             "       4  (not written)             free\n"
             "       5  (not written)             free\n",
         }) {
        EXPECT_NE(info.out.find(line), std::string::npos) << line << "in:\n" << info.out;
    }
}

TEST(VkdbInfo, CreateTakesAPageSize)
{
    TempDir dir;
    const std::string path = dir.file("small.abs");
    ASSERT_EQ(runProgram(VKDB_PATH, {"create", path, "--page-size", "512"}).exitCode, 0);
    EXPECT_EQ(file_test::readBytes(path).size(), 380u + 6 * 512);
    EXPECT_EQ(runProgram(VKDB_PATH, {"create", path, "--page-size", "lots"}).exitCode, 2);
    const auto tooSmall = runProgram(VKDB_PATH, {"create", path, "--page-size", "40"});
    EXPECT_EQ(tooSmall.exitCode, 1);
    EXPECT_NE(tooSmall.err.find("Invalid database format - Native error: 20237"), std::string::npos)
        << tooSmall.err;
}

TEST(VkdbInfo, DamagedOrForeignFilesEndInTheEnginesError)
{
    TempDir dir;
    const std::string good = dir.file("good.abs");
    ASSERT_EQ(runProgram(VKDB_PATH, {"create", good}).exitCode, 0);
    const std::vector<char> bytes = file_test::readBytes(good);
    struct Case {
        const char* what;
        std::vector<char> content;
        const char* error;
    };
    std::vector<char> badMap = bytes;
    badMap[380 + 8] = 10;   // page 0 claims to be a record page
    for (const Case& c : {
             Case{"empty", {}, "Native error: 10464"},
             Case{"text", std::vector<char>(3000, 't'), "Invalid file format. Found signature: 'tttttttttttttttt'"},
             Case{"truncated", std::vector<char>(bytes.begin(), bytes.begin() + 300), "Native error: 30439"},
             Case{"damaged map", badMap, "Wrong page type. Found 'TableRecord Page', but expecting: 'PFS Page'"},
         }) {
        const std::string path = dir.file("bad.abs");
        file_test::writeBytes(path, c.content);
        const auto r = runProgram(VKDB_PATH, {"info", path});
        EXPECT_EQ(r.exitCode, 1) << c.what << "\n" << r.out << r.err;
        EXPECT_NE(r.err.find(c.error), std::string::npos) << c.what << ": " << r.err;
    }

    const std::string missing = dir.file("missing.abs");
    EXPECT_EQ(runProgram(VKDB_PATH, {"info", missing}).exitCode, 1);
    EXPECT_EQ(runProgram(VKDB_PATH, {"info"}).exitCode, 2);
}

TEST(VkdbInfo, ListsOnlyThePagesTheFileHolds)
{
    TempDir dir;
    const std::string path = dir.file("cut.abs");
    ASSERT_EQ(runProgram(VKDB_PATH, {"create", path}).exitCode, 0);
    file_test::poke<std::int32_t>(path, 30, 2000000000);   // TotalPageCount
    const auto r = runProgram(VKDB_PATH, {"info", path});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("Pages 6..1999999999 of TotalPageCount lie beyond the end of the file"),
              std::string::npos)
        << r.out;
}
