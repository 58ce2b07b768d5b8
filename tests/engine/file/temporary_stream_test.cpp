/*
 * Tests for TemporaryStream, which keeps its content in memory until a write or a setSize would
 * grow it past kMemoryLimit. At that point it moves the content to a file with a "vkb" prefix in
 * the temporary folder, keeping both the content and the position. The file goes away with the
 * stream, and constructing it with false keeps everything in memory. The fixture points TMPDIR at
 * a per-process folder so the test can count files there.
 */
#include "engine/file/temporary_stream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace engine;
namespace fs = std::filesystem;

namespace {

std::vector<std::byte> counting(std::size_t n, int salt = 0)
{
    std::vector<std::byte> b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::byte>(i * 13 + i / 509 + salt);
    return b;
}

std::vector<std::byte> readAll(Stream& s)
{
    std::vector<std::byte> b(static_cast<std::size_t>(s.size()));
    s.seek(0);
    s.readBuffer(b);
    return b;
}

// Points the system's temporary folder at a fresh folder for one test.
class TemporaryStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Remembers the previous TMPDIR so that TearDown can restore it, or unset it if there was
        // none.
        if (const char* old = std::getenv("TMPDIR"))
            oldTmp_ = old;
        // temp_directory_path is read before TMPDIR is changed, so the folder sits under the
        // original temporary folder, and the process id keeps concurrent runs apart.
        dir_ = fs::temp_directory_path() / ("vokabo-tmp-" + std::to_string(::getpid()));
        // Clears anything left by an earlier run with the same process id, so the file count
        // starts at zero.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        ::setenv("TMPDIR", dir_.c_str(), 1);
    }
    void TearDown() override
    {
        if (oldTmp_)
            ::setenv("TMPDIR", oldTmp_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        fs::remove_all(dir_);
    }

    std::size_t filesInFolder() const
    {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
    }

    fs::path dir_;
    std::optional<std::string> oldTmp_;
};

} // namespace

TEST_F(TemporaryStreamTest, MovesToAFileOnlyPastTheMemoryLimit)
{
    const auto first = counting(TemporaryStream::kMemoryLimit - 10);
    const auto second = counting(30, 1);
    {
        TemporaryStream s;
        s.writeBuffer(first);
        s.writeBuffer(counting(10, 2));   // reaches the limit exactly
        EXPECT_FALSE(s.inFile());
        EXPECT_EQ(filesInFolder(), 0u);

        s.seek(100);
        s.writeBuffer(counting(10, 3));   // overwriting inside grows nothing
        EXPECT_FALSE(s.inFile());

        // Starting 20 bytes before the end, the 30-byte write grows the size to kMemoryLimit + 10,
        // which is past the limit.
        s.seek(s.size() - 20);
        s.writeBuffer(second);
        ASSERT_TRUE(s.inFile());
        EXPECT_EQ(s.fileName().parent_path(), dir_);
        EXPECT_EQ(s.fileName().filename().string().substr(0, 3), "vkb");
        // The size works out as (kMemoryLimit - 20) + 30 = kMemoryLimit + 10.
        EXPECT_EQ(fs::file_size(s.fileName()), TemporaryStream::kMemoryLimit + 10);
        EXPECT_EQ(s.position(), static_cast<std::int64_t>(TemporaryStream::kMemoryLimit + 10));

        auto expected = first;
        expected.resize(TemporaryStream::kMemoryLimit - 20);   // the rest is overwritten
        std::copy_n(counting(10, 3).begin(), 10, expected.begin() + 100);
        expected.insert(expected.end(), second.begin(), second.end());
        EXPECT_EQ(readAll(s), expected);
    }
    EXPECT_EQ(filesInFolder(), 0u) << "the file goes with the stream";
}

TEST_F(TemporaryStreamTest, GrowingTheSizeAlsoMovesToAFile)
{
    TemporaryStream s;
    s.writeBuffer(counting(100));
    s.seek(50);
    // Growing the size by one byte past the limit moves the content to a file without any write;
    // position 50 is kept and the added bytes read as zero.
    s.setSize(TemporaryStream::kMemoryLimit + 1);
    EXPECT_TRUE(s.inFile());
    EXPECT_EQ(s.position(), 50);
    const auto all = readAll(s);
    EXPECT_TRUE(std::equal(all.begin(), all.begin() + 100, counting(100).begin()));
    EXPECT_EQ(all.back(), std::byte{0});
}

TEST_F(TemporaryStreamTest, StaysInMemoryWhenFilesAreDisabled)
{
    TemporaryStream s(false);
    const auto data = counting(TemporaryStream::kMemoryLimit + 5000);
    s.writeBuffer(data);
    EXPECT_FALSE(s.inFile());
    EXPECT_TRUE(s.fileName().empty());
    EXPECT_EQ(filesInFolder(), 0u);
    EXPECT_EQ(readAll(s), data);
}
