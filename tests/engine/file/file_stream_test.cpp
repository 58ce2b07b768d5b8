/*
 * Exercises FileStream against real files: creating and writing with gaps, reopening read-only and
 * read-write, truncating with setSize, and the EngineError texts for files that cannot be opened
 * or created. Each test runs in its own empty folder made by the fixture, and readAll rereads a
 * whole stream from offset 0.
 */
#include "engine/file/file_stream.h"

#include "engine/core/engine_error.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace engine;
namespace fs = std::filesystem;

namespace {

// A fresh folder for one test, removed with everything in it afterwards.
class FileStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and test name keep concurrent runs and separate tests out of each other's
        // folders; any leftover folder is removed first.
        dir_ = fs::temp_directory_path() /
               ("vokabo-fs-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
};

std::span<const std::byte> asBytes(std::string_view s)
{
    return std::as_bytes(std::span(s.data(), s.size()));
}

std::string readAll(FileStream& f)
{
    std::string s(static_cast<std::size_t>(f.size()), '\0');
    // Seeks to 0 because after writing the position sits at the end; the stream is left positioned
    // at its end.
    f.seek(0);
    f.readBuffer(std::as_writable_bytes(std::span(s.data(), s.size())));
    return s;
}

} // namespace

TEST_F(FileStreamTest, CreateWritesAndOpenReadsBack)
{
    const fs::path name = dir_ / "a.bin";
    {
        FileStream f(name, kFileCreate);
        f.writeBuffer(asBytes("hello"));
        // Seeking to 8 past the 5 written bytes and writing one more gives size 9, with bytes 5 to
        // 7 zero.
        f.seek(8);
        f.writeBuffer(asBytes("!"));
        EXPECT_EQ(f.size(), 9);
    }
    {
        FileStream f(name, kFileOpenRead);
        EXPECT_EQ(readAll(f), std::string("hello\0\0\0!", 9));
        // On a read-only stream write reports 0 bytes instead of throwing.
        EXPECT_EQ(f.write(asBytes("x")), 0u) << "read-only file takes nothing";
    }
    {
        FileStream f(name, kFileOpenReadWrite);
        // Truncating to 2 leaves "he" and keeps the position at 0, so writing "y" at 2 yields
        // "hey".
        f.setSize(2);
        EXPECT_EQ(f.position(), 0);
        f.seek(2);
        f.writeBuffer(asBytes("y"));
        EXPECT_EQ(readAll(f), "hey");
    }
    {
        FileStream f(name, kFileCreate);
        EXPECT_EQ(f.size(), 0) << "create empties an existing file";
    }
}

TEST_F(FileStreamTest, FailuresNameTheFileAndMode)
{
    struct Case {
        fs::path name;
        std::uint16_t mode;
        std::string expected;
    };
    const fs::path missing = dir_ / "missing.bin";
    const fs::path existing = dir_ / "there.bin";
    // Gives the existing-file case one byte so only the mode makes its open fail.
    std::ofstream(existing) << "x";
    // Each open message shows the mode in decimal, e.g. 0x0040 as 64; a create in a missing folder
    // reports 10104 and names no mode.
    for (const Case& c : {
             Case{missing, kFileOpenRead,
                  "Cannot open file. FileName = " + missing.string() + ", Mode = 0 - Native error: 10105"},
             Case{missing, kFileOpenReadWrite,
                  "Cannot open file. FileName = " + missing.string() + ", Mode = 2 - Native error: 10105"},
             Case{existing, 0x0040,
                  "Cannot open file. FileName = " + existing.string() + ", Mode = 64 - Native error: 10105"},
             Case{dir_ / "no" / "x.bin", kFileCreate,
                  "Cannot create file. FileName = " + (dir_ / "no" / "x.bin").string() +
                      " - Native error: 10104"},
         }) {
        try {
            FileStream f(c.name, c.mode);
            // Reached only when the constructor did not throw; the fatal failure ends the test.
            FAIL() << c.expected;
        } catch (const EngineError& e) {
            EXPECT_EQ(e.what(), c.expected);
        }
    }
}
