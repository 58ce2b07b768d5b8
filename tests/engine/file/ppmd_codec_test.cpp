#include "engine/file/ppmd_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

using namespace engine;

namespace {

const std::filesystem::path kVectors = std::filesystem::path(VOKABO_SHARED_DIR) / "testdata" / "ppmd";

// The reference vectors sit beside the repository; a checkout without them skips the tests that
// compare against them.
bool vectorsPresent()
{
    return std::filesystem::is_directory(kVectors);
}

// `n` bytes of prose-like text: words of a small vocabulary picked by an LCG, some Cyrillic.
std::vector<std::byte> prose(std::size_t n)
{
    static constexpr std::string_view kWords[] = {"the ", "house ", "is ", "small ", "and ", "old, ",
                                                  "къща ", "малка ", "и ", "стара. ", "a ", "garden\n"};
    std::vector<std::byte> out;
    std::uint32_t x = 7;
    while (out.size() < n) {
        x = 1664525u * x + 1013904223u;
        for (const char c : kWords[(x >> 24) % std::size(kWords)])
            out.push_back(static_cast<std::byte>(c));
    }
    out.resize(n);
    return out;
}

std::vector<std::byte> readFile(const std::filesystem::path& path)
{
    std::ifstream f(path, std::ios::binary);
    const std::vector<char> chars{std::istreambuf_iterator<char>(f), {}};
    std::vector<std::byte> bytes(chars.size());
    std::memcpy(bytes.data(), chars.data(), chars.size());
    return bytes;
}

// Every NAME.mK.ppmd beside its NAME.in, in directory order.
std::vector<std::filesystem::path> codedVectors()
{
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(kVectors))
        if (e.path().extension() == ".ppmd")
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::filesystem::path inputOf(const std::filesystem::path& coded)
{
    const std::string stem = coded.stem().string();   // NAME.mK
    return kVectors / (stem.substr(0, stem.rfind('.')) + ".in");
}

int modeOf(const std::filesystem::path& coded)
{
    const std::string stem = coded.stem().string();
    return std::stoi(stem.substr(stem.rfind(".m") + 2));
}

} // namespace

TEST(PpmdCodec, ModeTableAndHeaderWords)
{
    struct Case { int mode; int order; int memory; std::uint32_t word; };
    for (const Case c : {Case{1, 2, 2, 0x6011}, Case{2, 3, 3, 0x6022}, Case{3, 4, 7, 0x6063},
                         Case{4, 5, 16, 0x60F4}, Case{5, 7, 22, 0x6156}, Case{6, 8, 25, 0x6187},
                         Case{7, 10, 40, 0x6279}, Case{8, 13, 100, 0x663C}, Case{9, 16, 100, 0x663F}}) {
        const auto p = ppmdParamsForMode(c.mode);
        ASSERT_TRUE(p) << c.mode;
        EXPECT_EQ(*p, (PpmdParams{c.order, c.memory})) << c.mode;
        EXPECT_EQ(ppmdHeaderWord(*p), c.word) << c.mode;
        EXPECT_EQ(parsePpmdHeaderWord(c.word), p) << c.mode;
    }
    EXPECT_FALSE(ppmdParamsForMode(0));
    EXPECT_FALSE(ppmdParamsForMode(10));
    EXPECT_FALSE(parsePpmdHeaderWord(0x5011));   // variant F
    EXPECT_FALSE(parsePpmdHeaderWord(0x7011));   // variant H
    EXPECT_FALSE(parsePpmdHeaderWord(0x16011));  // bits above the variant
}

// The reference streams that our encoder reproduces byte for byte, and that decode back: the
// short inputs (the end marker alone, one byte, "abracadabra"), the English, Bulgarian and RTF
// texts and the random bytes in all nine modes, and the random-then-text mix in the modes whose
// model never runs out of memory. Together they exercise the start state, the end marker,
// binary contexts, SEE, rescaling, the suffix updates and the coder's flush.
TEST(PpmdCodec, ReproducesTheReferenceVectorsItMatches)
{
    if (!vectorsPresent())
        GTEST_SKIP() << "no reference vectors at " << kVectors;
    struct Exact { const char* name; int fromMode; int toMode; };
    const Exact exact[] = {
        {"empty", 1, 9},         {"a", 1, 9},       {"abracadabra", 1, 9}, {"english4k", 1, 9},
        {"bulgarian100k", 1, 9}, {"rtf300k", 1, 9}, {"random64k", 1, 9},   {"restartmix", 4, 9},
    };
    int checked = 0;
    for (const auto& coded : codedVectors()) {
        const std::string name = inputOf(coded).stem().string();
        const int mode = modeOf(coded);
        const bool matches = std::any_of(std::begin(exact), std::end(exact), [&](const Exact& e) {
            return name == e.name && mode >= e.fromMode && mode <= e.toMode;
        });
        if (!matches)
            continue;
        ++checked;
        const auto input = readFile(inputOf(coded));
        const auto expected = readFile(coded);
        EXPECT_EQ(ppmdCompress(*ppmdParamsForMode(mode), input), expected) << coded.filename();
        const auto back = ppmdDecompress(expected, input.size() + 1);
        EXPECT_TRUE(back && *back == input) << coded.filename();
    }
    EXPECT_EQ(checked, 69);
}

TEST(PpmdCodec, RoundTripsEveryInputInEveryMode)
{
    if (!vectorsPresent())
        GTEST_SKIP() << "no reference vectors at " << kVectors;
    for (const char* name : {"empty", "a", "abracadabra", "english4k", "random64k", "bulgarian100k", "rtf300k"}) {
        const auto input = readFile(kVectors / (std::string(name) + ".in"));
        for (int mode = 1; mode <= 9; ++mode) {
            const auto packed = ppmdCompress(*ppmdParamsForMode(mode), input);
            const auto back = ppmdDecompress(packed, input.size());
            ASSERT_TRUE(back) << name << " m" << mode;
            EXPECT_EQ(*back, input) << name << " m" << mode;
        }
    }
}

TEST(PpmdCodec, RoundTripsThroughModelRestarts)
{
    // 256 KiB of LCG noise followed by text exhausts a 1 MiB model several times.
    std::vector<std::byte> input;
    std::uint32_t x = 99;
    for (int i = 0; i < (1 << 18); ++i) {
        x = 1664525u * x + 1013904223u;
        input.push_back(static_cast<std::byte>(x >> 24));
    }
    const auto text = prose(4096);
    input.insert(input.end(), text.begin(), text.end());
    const PpmdParams params{6, 1};
    const auto packed = ppmdCompress(params, input);
    const auto back = ppmdDecompress(packed, input.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, input);
}

TEST(PpmdCodec, RefusesStreamsItCannotHaveWritten)
{
    const auto input = prose(4096);
    const auto packed = ppmdCompress(*ppmdParamsForMode(5), input);
    struct Case { const char* what; std::vector<std::byte> bytes; };
    std::vector<Case> cases;
    cases.push_back({"too short for a header", {std::byte{0x56}, std::byte{0x61}}});
    auto otherVariant = packed;
    otherVariant[1] = std::byte{0x71};   // variant H
    cases.push_back({"variant H", otherVariant});
    cases.push_back({"truncated", {packed.begin(), packed.begin() + packed.size() / 2}});
    auto trailing = packed;
    trailing.push_back(std::byte{0});
    cases.push_back({"bytes after the end", trailing});
    for (const auto& c : cases)
        EXPECT_FALSE(ppmdDecompress(c.bytes, input.size())) << c.what;
    // An output limit below the real size stops decoding.
    EXPECT_FALSE(ppmdDecompress(packed, input.size() - 1));
}

TEST(PpmdCodec, DamagedStreamsNeverCrashOrRunAway)
{
    // Random damage to a real stream: decoding must end, within the output limit, either with
    // a failure or with some output (the stream has no checksum; callers check a CRC).
    std::mt19937 rng(2024);
    const auto input = prose(4096);
    for (int mode : {1, 5, 9}) {
        const auto packed = ppmdCompress(*ppmdParamsForMode(mode), input);
        for (int round = 0; round < 60; ++round) {
            auto damaged = packed;
            const int flips = 1 + static_cast<int>(rng() % 8);
            for (int i = 0; i < flips; ++i)
                damaged[4 + rng() % (damaged.size() - 4)] ^= static_cast<std::byte>(1 + rng() % 255);
            if (round % 3 == 0)
                damaged.resize(4 + rng() % (damaged.size() - 4));
            const auto out = ppmdDecompress(damaged, 2 * input.size());
            if (out) {
                EXPECT_LE(out->size(), 2 * input.size());
            }
        }
    }
}
