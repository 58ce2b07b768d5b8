// vkdb pack and unpack, run as the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/support/child_process.h"
#include "engine/support/temp_dir.h"

using testing_support::runProgram;
using testing_support::TempDir;

namespace {

const std::filesystem::path kVectors = std::filesystem::path(VOKABO_SHARED_DIR) / "testdata" / "ppmd";

std::string contents(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

} // namespace

TEST(VkdbPack, PackAndUnpackRoundTripEveryAlgorithm)
{
    TempDir dir;
    const std::string in = (kVectors / "english4k.in").string();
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
    TempDir dir;
    const std::string packed = dir.file("abracadabra.ppmd");
    ASSERT_EQ(runProgram(VKDB_PATH, {"pack", "--algorithm", "3", "--mode", "2",
                                      (kVectors / "abracadabra.in").string(), packed})
                  .exitCode,
              0);
    EXPECT_EQ(contents(packed), contents((kVectors / "abracadabra.m2.ppmd").string()));
}

TEST(VkdbPack, RefusesBadCommandLinesAndBadInput)
{
    TempDir dir;
    const std::string in = (kVectors / "abracadabra.in").string();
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
    EXPECT_EQ(runProgram(VKDB_PATH, {"pack", "--algorithm", "3", "--mode", "1", dir.file("empty"), dir.file("z")}).exitCode, 1);
}
