// PPMd variant G (compression algorithm 3) in modes 1, 5 and 9 against bzip2 (block size 9)
// and zlib (level 6) on the same inputs: the 300 KB RTF and the 100 KB Bulgarian text of the
// reference vectors, each compressed and decompressed whole through compressBuffer and
// decompressBuffer. Throughput is in the bytes_per_second column, the compressed size in the
// "packed" counter; after the table each PPMd run is given as a ratio of the bzip2 run on the
// same input and phase. On a shared machine run it with --benchmark_repetitions=3.

#include "engine/file/compression.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "ratio_reporter.h"

using namespace engine;

namespace {

const Bytes& input(const std::string& name)
{
    static std::map<std::string, Bytes> cache;
    auto [at, fresh] = cache.try_emplace(name);
    if (fresh) {
        std::ifstream f(std::filesystem::path(VOKABO_SHARED_DIR) / "testdata" / "ppmd" / (name + ".in"),
                        std::ios::binary);
        const std::vector<char> chars{std::istreambuf_iterator<char>(f), {}};
        at->second.resize(chars.size());
        std::memcpy(at->second.data(), chars.data(), chars.size());
    }
    return at->second;
}

struct Codec {
    const char* name;
    std::uint8_t alg;
    std::uint8_t mode;
};

constexpr Codec kCodecs[] = {
    {"ppmd_m1", 3, 1}, {"ppmd_m5", 3, 5}, {"ppmd_m9", 3, 9}, {"bzip2_9", 2, 9}, {"zlib_6", 1, 6},
};
constexpr const char* kInputs[] = {"rtf300k", "bulgarian100k"};

void compressRun(benchmark::State& state, const Codec& c, const std::string& name)
{
    const Bytes& in = input(name);
    std::size_t packed = 0;
    for (auto _ : state) {
        const auto out = compressBuffer(c.alg, c.mode, in);
        if (!out) {
            state.SkipWithError("compression failed");
            return;
        }
        packed = out->size();
        benchmark::DoNotOptimize(out->data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
    state.counters["packed"] = static_cast<double>(packed);
}

void decompressRun(benchmark::State& state, const Codec& c, const std::string& name)
{
    const Bytes& in = input(name);
    const auto packed = compressBuffer(c.alg, c.mode, in);
    if (!packed) {
        state.SkipWithError("compression failed");
        return;
    }
    for (auto _ : state) {
        const auto out = decompressBuffer(c.alg, *packed, in.size());
        if (!out || out->size() != in.size()) {
            state.SkipWithError("decompression failed");
            return;
        }
        benchmark::DoNotOptimize(out->data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
    state.counters["packed"] = static_cast<double>(packed->size());
}

std::string runName(const char* phase, const Codec& c, const char* in)
{
    return std::string(phase) + "/" + c.name + "/" + in;
}

} // namespace

int main(int argc, char** argv)
{
    std::map<std::string, std::string> peerOf;
    for (const char* in : kInputs) {
        for (const Codec& c : kCodecs) {
            benchmark::RegisterBenchmark(runName("compress", c, in).c_str(),
                                         [&c, in](benchmark::State& s) { compressRun(s, c, in); })
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(runName("decompress", c, in).c_str(),
                                         [&c, in](benchmark::State& s) { decompressRun(s, c, in); })
                ->Unit(benchmark::kMillisecond);
            if (c.alg == 3) {
                for (const char* phase : {"compress", "decompress"})
                    peerOf[runName(phase, c, in)] = runName(phase, kCodecs[3], in);
            }
        }
    }
    return runWithRatios(argc, argv, std::move(peerOf));
}
