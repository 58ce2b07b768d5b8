// vkdb create / info / tables on fresh, used, encrypted, damaged and foreign files.
#include <gtest/gtest.h>

#include "engine/file/disk_database_data.h"
#include "engine/file/file_test_support.h"
#include "engine/support/child_process.h"
#include "engine/support/temp_dir.h"

using testing_support::ChildProcess;
using testing_support::runProgram;
using testing_support::TempDir;

TEST(VkdbInfo, ShowsTheSystemFilesOfAFreshDatabase)
{
    TempDir dir;
    const std::string path = dir.file("fresh.abs");
    ASSERT_EQ(runProgram(VKDB_PATH, {"create", path}).exitCode, 0);
    // With default settings, create writes 380 bytes before the pages plus 6 pages of 4096 bytes:
    // 380 + 24576 = 24956.
    EXPECT_EQ(file_test::readBytes(path).size(), 24956u);
    const auto info = runProgram(VKDB_PATH, {"info", path});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    // Each entry is searched for as a substring of the output, so the blocks may appear in any
    // order, but the lines inside one block must be adjacent and in this order.
    for (const char* line : {
             "Signature:      DEV0UREVUREZIZUR\n",
             "PageSize:       4096\n",
             "TotalPageCount: 6\n",
             "LastUsedPageNo: 4\n",
             "ChangeCount:    1\n",
             "DatabaseState:  2 (consistent)\n",
             "Encrypted:      no\n",
             "Offsets:        header 0, password block 76, lock area 356, NextObjectID 376, pages 380\n",
             "File size:      24956 bytes, 6 whole pages\n",
             "       0  PFS Page                  used\n"
             "       1  EAM Page                  used\n"
             "       2  FileSystemDirectory Page  used\n"
             "       3  ActiveSessionList Page    used\n"
             "       4  TableList Page            used\n"
             "       5  (not written)             free\n",
             "Directory:\n"
             "  file id 2 at page 3 (active sessions)\n"
             "  file id 1 at page 4 (table list)\n"
             "Sessions:       500 slots at page 3, 0 in use\n"
             "Tables:         0\n",
         }) {
        EXPECT_NE(info.out.find(line), std::string::npos) << line << "in:\n" << info.out;
    }
}

TEST(VkdbInfo, ShowsTablesAndSessionsInUse)
{
    TempDir dir;
    const std::string path = dir.file("used.abs");
    // --max-connections 4 sets the number of session slots that info reports later.
    ASSERT_EQ(runProgram(VKDB_PATH, {"create", path, "--max-connections", "4"}).exitCode, 0);
    {
        // The block scope destroys db before the child process and vkdb open the file.
        engine::DiskDatabaseData db(engine::DatabaseSettings{path});
        engine::SessionConnection s;
        db.connectSession(s);
        // The three page numbers come back in tables as locks page, MostUpdated page and metadata
        // page, in that order (7, 8, 9).
        db.addTable(db.getNextObjectID(), "words", engine::PageNo(7), engine::PageNo(8), engine::PageNo(9));
        // A Cyrillic name checks that non-ASCII table names come through unchanged.
        db.addTable(db.getNextObjectID(), "Речник", engine::PageNo(10), engine::PageNo(11), engine::PageNo(12));
        db.commit(engine::kSystemSessionId, false);
    }
    // The child holds one session open while info runs, so info reports 1 of the 4 slots in use.
    ChildProcess user(testing_support::engineChildPath(), {"database", path, "multi-user"});
    user.writeLine("connect");
    ASSERT_EQ(user.readLine(), "session 0");

    const auto info = runProgram(VKDB_PATH, {"info", path});
    EXPECT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find("Sessions:       4 slots at page 3, 1 in use\n"
                            "Tables:         2 (words, Речник)\n"),
              std::string::npos)
        << info.out;
    const auto tables = runProgram(VKDB_PATH, {"tables", path});
    EXPECT_EQ(tables.exitCode, 0) << tables.err;
    EXPECT_EQ(tables.out,
              "words\tTableID 1, metadata page 9, MostUpdated page 8, locks page 7\n"
              "Речник\tTableID 2, metadata page 12, MostUpdated page 11, locks page 10\n");
}

TEST(VkdbInfo, EncryptedDatabasesNeedTheirPassword)
{
    TempDir dir;
    const std::string path = dir.file("secret.abs");
    const auto created = runProgram(VKDB_PATH, {"create", path, "--password", "ключ", "--algorithm", "6"});
    ASSERT_EQ(created.exitCode, 0) << created.err;
    EXPECT_EQ(created.out, "Created " + path + " (page size 4096, 500 connections, encrypted with Twofish_256)\n");
    // A missing password and a wrong one (ключа has one extra letter) both exit with 1 and give
    // the same message.
    for (const std::vector<std::string>& args : {
             std::vector<std::string>{"info", path},
             std::vector<std::string>{"tables", path, "--password", "ключа"},
         }) {
        const auto refused = runProgram(VKDB_PATH, args);
        EXPECT_EQ(refused.exitCode, 1) << args.size();
        EXPECT_EQ(refused.err, "vkdb: Cannot open database - incorrect password - Native error: 30445\n");
    }
    const auto info = runProgram(VKDB_PATH, {"info", path, "--password", "ключ"});
    EXPECT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find("Encrypted:      yes, algorithm 6 (Twofish_256)\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Tables:         0\n"), std::string::npos) << info.out;
    // Exit code 2 marks a rejected command line: an algorithm without a password, an algorithm
    // number 8, or a misspelled option. Exit code 1 marks an engine failure.
    EXPECT_EQ(runProgram(VKDB_PATH, {"create", path, "--algorithm", "2"}).exitCode, 2) << "no password";
    EXPECT_EQ(runProgram(VKDB_PATH, {"create", path, "--password", "x", "--algorithm", "8"}).exitCode, 2);
    EXPECT_EQ(runProgram(VKDB_PATH, {"info", path, "--pasword", "ключ"}).exitCode, 2);
}

TEST(VkdbInfo, CreateTakesAPageSize)
{
    TempDir dir;
    const std::string path = dir.file("small.abs");
    ASSERT_EQ(runProgram(VKDB_PATH, {"create", path, "--page-size", "512"}).exitCode, 0);
    // 380 bytes before the pages plus 6 pages of 512 bytes.
    EXPECT_EQ(file_test::readBytes(path).size(), 380u + 6 * 512);
    EXPECT_EQ(runProgram(VKDB_PATH, {"create", path, "--page-size", "lots"}).exitCode, 2);
    const auto tooSmall = runProgram(VKDB_PATH, {"create", path, "--page-size", "40"});
    // A non-number is a command line error (2), but 40 parses and is then refused by the engine
    // (1).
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
    // Pages start at offset 380, so this changes byte 8 of page 0.
    badMap[380 + 8] = 10;   // page 0 claims to be a record page
    std::vector<char> badDirectory = bytes;
    // Page 2 starts at 380 + 2 * 4096 = 8572, and its byte 8 becomes 6, which the error reports as
    // found 6 where 4 was expected.
    badDirectory[380 + 2 * 4096 + 8] = 6;   // the directory claims to be the table list
    for (const Case& c : {
             Case{"empty", {}, "Native error: 10464"},
             Case{"text", std::vector<char>(3000, 't'), "Invalid file format. Found signature: 'tttttttttttttttt'"},
             Case{"truncated", std::vector<char>(bytes.begin(), bytes.begin() + 300), "Native error: 30439"},
             Case{"damaged map", badMap, "Wrong page type. Found 'TableRecord Page', but expecting: 'PFS Page'"},
             Case{"damaged directory", badDirectory, "Expecting type 4, but found 6 - Native error: 20153"},
         }) {
        // Every case overwrites the same bad.abs, and only the expected part of the error message
        // is matched.
        const std::string path = dir.file("bad.abs");
        file_test::writeBytes(path, c.content);
        const auto r = runProgram(VKDB_PATH, {"info", path});
        EXPECT_EQ(r.exitCode, 1) << c.what << "\n" << r.out << r.err;
        EXPECT_NE(r.err.find(c.error), std::string::npos) << c.what << ": " << r.err;
    }

    const std::string missing = dir.file("missing.abs");
    // A missing file is an engine failure (1), while a missing path argument is a command line
    // error (2).
    EXPECT_EQ(runProgram(VKDB_PATH, {"info", missing}).exitCode, 1);
    EXPECT_EQ(runProgram(VKDB_PATH, {"info"}).exitCode, 2);
}

TEST(VkdbInfo, ListsOnlyThePagesTheFileHolds)
{
    TempDir dir;
    const std::string path = dir.file("cut.abs");
    ASSERT_EQ(runProgram(VKDB_PATH, {"create", path}).exitCode, 0);
    // Setting TotalPageCount at offset 30 far past the 6 pages in the file makes info list pages 6
    // onward as beyond the end and exit with 1.
    file_test::poke<std::int32_t>(path, 30, 2000000000);   // TotalPageCount
    const auto r = runProgram(VKDB_PATH, {"info", path});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("Pages 6..1999999999 of TotalPageCount lie beyond the end of the file"),
              std::string::npos)
        << r.out;
}
