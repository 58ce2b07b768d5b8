// Databases created with a password: every page through the page cache is enciphered with the
// chosen algorithm; the allocation maps and the direct-access files are not.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/file/crypto_algorithm.h"
#include "engine/file/disk_database_data.h"
#include "engine/file/file_test_support.h"
#include "engine/file/internal_db_transacted_access_file.h"
#include "engine/support/temp_dir.h"

using namespace engine;
using file_test::engineFailure;
using file_test::peek;
using file_test::poke;
using file_test::readBytes;
using testing_support::TempDir;

namespace {

// Mixes Cyrillic letters, a space and digits; the wrong-password test expects the same text with a
// lowercase first letter to be refused, so the comparison is case-sensitive.
const std::string kPassword = "Тайна 42";
// The transacted file's 10-byte header pushes 3 * 4056 content bytes just past what three pages
// hold, so the content occupies four.
constexpr std::size_t kContentSize = 3 * 4056;   // four pages with the file header

// Byte i is character i % 21 of the 21-character phrase, e.g. i = 22 gives 'l'; the phrase's first
// 20 characters are what the enciphering check searches for on disk.
std::vector<std::byte> content()
{
    std::vector<std::byte> bytes(kContentSize);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::byte>("plain text of a page "[i % 21]);
    return bytes;
}

// Page n begins 380 bytes plus n whole 4096-byte pages into the file, e.g. page 3 at 12668.
std::int64_t pageOffset(std::int32_t page)
{
    return 380 + std::int64_t{page} * 4096;
}

// Copies the 4056 bytes after a page's 40-byte header, so two files can be compared without the
// header bytes, which hold the algorithm code and differ anyway.
std::vector<char> dataArea(const std::vector<char>& file, std::int32_t page)
{
    const auto from = file.begin() + pageOffset(page) + 40;
    return {from, from + 4056};
}

// Creates `path` with `password` and writes a table and a transacted file of several pages
// through the page cache. Returns the file's start page.
PageNo createWithContent(const std::string& path, const Password& password)
{
    // The 4096 matches the page stride pageOffset assumes; the last value, 20, is what
    // MapsAndSessionsFileStayPlain reads back from the sessions file page.
    DiskDatabaseData db(DatabaseSettings{path, password, 4096, 8, 20});
    db.createDatabase();
    SessionConnection s;
    db.connectSession(s);
    // Adding a table writes the table list page, one of the pages the maps test expects to be
    // enciphered.
    db.addTable(1, "words", kNoPage, kNoPage, kNoPage);
    InternalDBTransactedAccessFile file(db.pageManager(), PageType::TableMostUpdated);
    file.createInternalFile(kSystemSessionId);
    file.writeFile(kSystemSessionId, content(), 0, 0);
    // The writes belong to kSystemSessionId; committing puts them in the file before the raw bytes
    // are inspected or the database is reopened.
    db.commit(kSystemSessionId, true);
    db.disconnectSession(s);
    return file.startPage();
}

} // namespace

TEST(EncryptedDatabase, EveryAlgorithmReadsBackWhatItWrote)
{
    for (int code = 0; code < kCryptoAlgorithmCount; ++code) {
        const auto name = cryptoAlgorithmName(static_cast<CryptoAlgorithm>(code));
        TempDir dir;
        const std::string path = dir.file("secret.abs");
        const PageNo start =
            createWithContent(path, Password{kPassword, static_cast<std::uint8_t>(code)});

        EXPECT_EQ(peek<std::uint8_t>(path, 43), 0xFF) << name << ": Encrypted";
        EXPECT_EQ(peek<std::uint8_t>(path, 78), code) << name << ": algorithm of the password block";
        // The start page's header also records the algorithm code, 20 bytes into the page.
        EXPECT_EQ(peek<std::uint8_t>(path, pageOffset(start.value()) + 20), code) << name;
        const std::vector<char> bytes = readBytes(path);
        const std::string plain = "plain text of a page";
        // Finding the phrase anywhere in the raw file would mean some page of content was stored
        // in clear.
        EXPECT_EQ(std::search(bytes.begin(), bytes.end(), plain.begin(), plain.end()), bytes.end())
            << name << ": content enciphered on disk";

        // Reopened with algorithm 0 on purpose: the check below expects the code to be taken from
        // the file, not from the settings.
        DiskDatabaseData db(DatabaseSettings{path, Password{kPassword, 0}});
        SessionConnection s;
        db.connectSession(s);
        EXPECT_EQ(db.settings().password.cryptoAlgorithm, code) << name << ": taken from the file";
        EXPECT_EQ(db.getTableNames(), std::vector<std::string>{"words"}) << name;
        InternalDBTransactedAccessFile file(db.pageManager(), PageType::TableMostUpdated);
        file.openInternalFile(start);
        EXPECT_EQ(file.readAll(s.id, true), content()) << name;
    }
}

TEST(EncryptedDatabase, MapsAndSessionsFileStayPlain)
{
    TempDir dir;
    const std::string secret = dir.file("secret.abs");
    const std::string open = dir.file("open.abs");
    // Both files come from the same calls and differ only in the password, so each page number
    // names the same structure in both.
    createWithContent(secret, Password{kPassword, 0});
    createWithContent(open, Password{});
    const std::vector<char> secretBytes = readBytes(secret);
    const std::vector<char> openBytes = readBytes(open);
    ASSERT_EQ(secretBytes.size(), openBytes.size());
    struct Case {
        std::int32_t page;
        const char* what;
        bool plain;
    };
    for (const Case c : {
             Case{0, "PFS", true},
             Case{1, "EAM", true},
             Case{2, "directory", false},
             Case{3, "sessions file", true},
             Case{4, "table list", false},
         }) {
        // Equal data areas mean the page was stored without enciphering; a differing area means
        // the password changed it.
        EXPECT_EQ(dataArea(secretBytes, c.page) == dataArea(openBytes, c.page), c.plain) << c.what;
    }
    // In the enciphered file the sessions file page still holds 20, the last DatabaseSettings
    // value, as a plain int32 at data offset 1.
    EXPECT_EQ(peek<std::int32_t>(secret, pageOffset(3) + 41), 20) << "slot count readable";
}

TEST(EncryptedDatabase, WrongPasswordIsRefusedBeforeAnyPageIsRead)
{
    TempDir dir;
    const std::string path = dir.file("secret.abs");
    createWithContent(path, Password{kPassword, 5});
    // The damage lands inside page 2; only the right password gets far enough to read that page
    // and fail its CRC check.
    poke<std::uint32_t>(path, pageOffset(2) + 100, 0x12345678);   // the directory, read first
    struct Case {
        std::string password;
        int code;
        std::string text;
    };
    // The lowercase and empty passwords are refused with 30445 although page 2 is damaged, which
    // shows the password is checked before that page is read.
    for (const Case& c : {
             Case{"тайна 42", 30445, "Cannot open database - incorrect password - Native error: 30445"},
             Case{"", 30445, "Cannot open database - incorrect password - Native error: 30445"},
             Case{kPassword, 30446, "Decrypt page error. Check CRC failed. PageNo: 2 - Native error: 30446"},
         }) {
        DiskDatabaseData db(DatabaseSettings{path, Password{c.password, 0}});
        SessionConnection s;
        const auto [code, text] = engineFailure([&] { db.connectSession(s); });
        EXPECT_EQ(code, c.code) << c.password;
        EXPECT_EQ(text, c.text) << c.password;
        // A failed open leaves the database closed.
        EXPECT_FALSE(db.isOpen());
    }
}

TEST(EncryptedDatabase, DamagedPageFailsItsCheck)
{
    TempDir dir;
    const std::string path = dir.file("secret.abs");
    const PageNo start = createWithContent(path, Password{kPassword, 3});
    // Flips the lowest bit of the start page's final byte, the last byte of its data area; the
    // directory page stays intact, so the open below succeeds.
    poke<std::uint8_t>(path, pageOffset(start.value()) + 4095,
                       static_cast<std::uint8_t>(peek<std::uint8_t>(path, pageOffset(start.value()) + 4095) ^ 1));
    DiskDatabaseData db(DatabaseSettings{path, Password{kPassword, 0}});
    SessionConnection s;
    db.connectSession(s);
    InternalDBTransactedAccessFile file(db.pageManager(), PageType::TableMostUpdated);
    file.openInternalFile(start);
    // The damage only shows when the file's page is read, and the error names that page number.
    const auto [code, text] = engineFailure([&] { file.readAll(s.id, true); });
    EXPECT_EQ(code, 30446);
    EXPECT_EQ(text, "Decrypt page error. Check CRC failed. PageNo: " + std::to_string(start.value()) +
                        " - Native error: 30446");
}
