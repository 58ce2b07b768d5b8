// vkdb pack and unpack, run as the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/support/child_process.h"
#include "engine/support/temp_dir.h"

using testing_support::runProgram;
using testing_support::TempDir;

namespace {

const std::filesystem::path kVectors = std::filesystem::path(VOKABO_SHARED_DIR) / "testdata" / "ppmd";

// The whole file as bytes; a missing file gives an empty string.
std::string contents(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// Writes `text` to a new file in `dir` and returns its path.
std::string fileWith(const TempDir& dir, const std::string& name, const std::string& text)
{
    // The stream is a temporary, so the file is closed and flushed before the path is returned.
    const std::string path = dir.file(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

} // namespace

TEST(VkdbPack, PackAndUnpackRoundTripEveryAlgorithm)
{
    TempDir dir;
    std::string text;
    // 200 lines mixing Latin and Cyrillic UTF-8 around a repeated phrase, so every algorithm must
    // make the packed file smaller than the input.
    for (int i = 0; i < 200; ++i)
        text += "house [haus] къща, дом; entry " + std::to_string(i) + "\n";
    const std::string in = fileWith(dir, "words.txt", text);
    // Each algorithm gets its own packed and unpacked files, and unpack is told the same algorithm
    // as pack.
    for (const char* alg : {"1", "2", "3"}) {
        const std::string packed = dir.file(std::string("p") + alg);
        const std::string back = dir.file(std::string("b") + alg);
        ASSERT_EQ(runProgram(VKDB_PATH, {"pack", "--algorithm", alg, "--mode", "5", in, packed}).exitCode, 0) << alg;
        ASSERT_EQ(runProgram(VKDB_PATH, {"unpack", "--algorithm", alg, packed, back}).exitCode, 0) << alg;
        EXPECT_EQ(contents(back), contents(in)) << alg;
        EXPECT_LT(contents(packed).size(), contents(in).size()) << alg;
    }
}

TEST(VkdbPack, PpmdOutputIsTheHeaderAndStreamOfAReferenceVector)
{
    // Skips rather than fails when the reference vector folder is absent.
    if (!std::filesystem::is_directory(kVectors))
        GTEST_SKIP() << "no reference vectors at " << kVectors;
    TempDir dir;
    const std::string packed = dir.file("abracadabra.ppmd");
    ASSERT_EQ(runProgram(VKDB_PATH, {"pack", "--algorithm", "3", "--mode", "2",
                                      (kVectors / "abracadabra.in").string(), packed})
                  .exitCode,
              0);
    // The packed output must equal, byte for byte, the stored mode 2 output of the same input.
    EXPECT_EQ(contents(packed), contents((kVectors / "abracadabra.m2.ppmd").string()));
}

TEST(VkdbPack, RefusesBadCommandLinesAndBadInput)
{
    TempDir dir;
    const std::string in = fileWith(dir, "abracadabra.in", "abracadabra");
    // Exit code 2 for a bad command line: pack without --mode, algorithm 4, and unpack with only
    // one path; exit code 1 for failures while running.
    EXPECT_EQ(runProgram(VKDB_PATH, {"pack", "--algorithm", "3", in, dir.file("x")}).exitCode, 2);
    EXPECT_EQ(runProgram(VKDB_PATH, {"pack", "--algorithm", "4", "--mode", "1", in, dir.file("x")}).exitCode, 2);
    EXPECT_EQ(runProgram(VKDB_PATH, {"unpack", "--algorithm", "3", in}).exitCode, 2);
    // Not a PPMd stream: a clear failure, no output file.
    const auto r = runProgram(VKDB_PATH, {"unpack", "--algorithm", "3", in, dir.file("y")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("decompression failed"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("y")));
    // Empty input cannot be packed.
    std::ofstream(dir.file("empty"), std::ios::binary);
    // The temporary ofstream above makes the empty file; packing it exits with 1, not 2, though
    // the command line has the same form as a valid one.
    EXPECT_EQ(runProgram(VKDB_PATH, {"pack", "--algorithm", "3", "--mode", "1", dir.file("empty"), dir.file("z")}).exitCode, 1);
}
