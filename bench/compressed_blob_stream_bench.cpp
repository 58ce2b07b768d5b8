// Throughput of the compressed BLOB stream (over a memory stream) against zlib and bzip2 called
// directly on the same blocks. Prints, after the usual table, the stream's throughput as a
// ratio of the direct calls' for each algorithm and phase. On a shared machine run it as
//   compressed_blob_stream_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//       --benchmark_enable_random_interleaving=true
// so that the ratios compare medians taken over the same stretch of time.

#include "engine/file/compressed_blob_stream.h"
#include "engine/file/memory_stream.h"

#include <benchmark/benchmark.h>
#include <bzlib.h>
#include <zlib.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <string_view>

using namespace engine;

namespace {

// 4 << 20 is 4 194 304 bytes, which makes 41 blocks of 102 400 bytes. The last block holds 4 194
// 304 − 40 × 102 400 = 98 304 bytes.
constexpr std::int32_t kBlockSize = 102400;
constexpr std::size_t kContentSize = 4 << 20;

// Word-file-like text: headwords, transcriptions, Bulgarian meanings, some numbers.
const Bytes& content()
{
    // This is built once with a fixed seed, so every run, and both Direct and Stream, compress
    // exactly the same bytes.
    static const Bytes bytes = [] {
        static constexpr std::string_view words[] = {
            "house",  "[haus]",   "къща",    "дом",    "garden", "градина", "maison",
            "jardin", "to walk",  "ходя",    "вървя",  "the",    "a",       "of",
            "and",    "например", "example", "пример", "water",  "вода",    "eau",
            "book",   "книга",    "livre",   "read",   "чета",   "lire",    "quickly"};
        // The plain space is listed three times, so it is drawn in about half of the picks.
        static constexpr std::string_view separators[] = {" ", " ", " ", ", ", "; ", ".\r\n"};
        std::mt19937 rng(2024);
        Bytes b;
        // The loop stops only after a whole piece pushes the size past kContentSize; the spare
        // room takes that overshoot, and resize then trims the data to exactly kContentSize.
        b.reserve(kContentSize + 64);
        while (b.size() < kContentSize) {
            std::string piece(words[rng() % std::size(words)]);
            if (rng() % 16 == 0)
                piece += " " + std::to_string(rng() % 1000);
            piece += separators[rng() % std::size(separators)];
            for (char c : piece)
                b.push_back(static_cast<std::byte>(c));
        }
        b.resize(kContentSize);
        return b;
    }();
    return bytes;
}

std::span<const std::byte> blockOf(const Bytes& b, std::size_t k)
{
    const std::size_t at = k * kBlockSize;
    // min keeps the last, shorter block inside the content, e.g. 98 304 bytes for k = 40.
    return std::span(b).subspan(at, std::min<std::size_t>(kBlockSize, b.size() - at));
}

std::size_t blockCount()
{
    return (content().size() + kBlockSize - 1) / kBlockSize;
}

// The library called directly: one buffer-to-buffer call per block into ready buffers.
struct Direct {
    // alg 1 takes the zlib branches and any other value takes bzip2. mode is passed as the zlib
    // level, or as bzip2's blockSize100k with verbosity 0 and the default workFactor.
    std::uint8_t alg, mode;
    std::vector<Bytes> packed;
    // This holds one block, reused as the target of every block's decompression; each block
    // overwrites the last.
    Bytes out = Bytes(kBlockSize);

    Direct(std::uint8_t a, std::uint8_t m) : alg(a), mode(m)
    {
        for (std::size_t k = 0; k < blockCount(); ++k)
            packed.emplace_back(compressBound(kBlockSize) + kBlockSize / 100 + 600);
    }

    void compressAll()
    {
        for (std::size_t k = 0; k < blockCount(); ++k) {
            const auto in = blockOf(content(), k);
            Bytes& dst = packed[k];
            // The previous pass shrank the vector to the compressed length. Growing it back to
            // capacity reallocates nothing, because shrinking keeps the capacity.
            dst.resize(dst.capacity());
            if (alg == 1) {
                // On input this is the room in dst; the library replaces it with the compressed
                // length, which the resize below keeps.
                uLongf n = dst.size();
                compress2(reinterpret_cast<Bytef*>(dst.data()), &n,
                          reinterpret_cast<const Bytef*>(in.data()), in.size(), mode);
                dst.resize(n);
            } else {
                unsigned n = static_cast<unsigned>(dst.size());
                BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(dst.data()), &n,
                                         const_cast<char*>(reinterpret_cast<const char*>(in.data())),
                                         static_cast<unsigned>(in.size()), mode, 0, 0);
                dst.resize(n);
            }
        }
    }

    void decompressAll()
    {
        for (std::size_t k = 0; k < blockCount(); ++k) {
            Bytes& src = packed[k];
            if (alg == 1) {
                // The decompressed size comes back in n and is not used; only the work is
                // measured.
                uLongf n = out.size();
                uncompress(reinterpret_cast<Bytef*>(out.data()), &n,
                           reinterpret_cast<const Bytef*>(src.data()), src.size());
            } else {
                unsigned n = static_cast<unsigned>(out.size());
                BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(out.data()), &n,
                                           reinterpret_cast<char*>(src.data()),
                                           static_cast<unsigned>(src.size()), 0, 0);
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
};

// The same work through the stream: one write of the whole content into a new stream, then a
// fresh stream over the stored bytes reading it all back.
struct ThroughStream {
    std::uint8_t alg, mode;
    // This holds the compressed bytes between writeAll and readAll. stored is the descriptor of
    // the last write, which readAll needs to open the same bytes again.
    MemoryStream underlying;
    CompressedStreamDescriptor stored;
    Bytes out = Bytes(kContentSize);

    ThroughStream(std::uint8_t a, std::uint8_t m) : alg(a), mode(m) {}

    void writeAll()
    {
        // Emptied first, so repeated Write iterations each start from nothing instead of adding on
        // to earlier output.
        underlying.setSize(0);
        CompressedStreamDescriptor d;
        d.blockSize = kBlockSize;
        d.compAlg = alg;
        d.compMode = mode;
        CompressedBLOBStream s(underlying, false, true, d);
        s.writeBuffer(content());
        stored = s.descriptor();
    }

    void readAll()
    {
        // A new stream per call, so every read starts at the beginning of the stored data.
        CompressedBLOBStream s(underlying, false, false, stored);
        s.readBuffer(out);
        benchmark::DoNotOptimize(out.data());
    }
};

enum class Phase { WriteRead, Write, Read };

// Runner must offer first() for the write and second() for the read. WriteRead does both in each
// iteration, so it counts the content twice, 8 MiB per iteration against 4 MiB for the single
// phases.
template <class Runner>
void run(benchmark::State& state, Runner& r, Phase phase)
{
    for (auto _ : state) {
        if (phase != Phase::Read)
            r.first();
        if (phase != Phase::Write)
            r.second();
    }
    const auto passes = phase == Phase::WriteRead ? 2 : 1;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * passes *
                            static_cast<std::int64_t>(kContentSize));
}

void directBench(benchmark::State& state, std::uint8_t alg, std::uint8_t mode, Phase phase)
{
    Direct d(alg, mode);
    // Fills the packed blocks before timing, so that a Read-only run has something to decompress.
    d.compressAll();
    struct {
        Direct& d;
        void first() { d.compressAll(); }
        void second() { d.decompressAll(); }
    } r{d};
    run(state, r, phase);
}

void streamBench(benchmark::State& state, std::uint8_t alg, std::uint8_t mode, Phase phase)
{
    ThroughStream t(alg, mode);
    // Writes once before timing, so that a Read-only run has stored data and a descriptor to read.
    t.writeAll();
    struct {
        ThroughStream& t;
        void first() { t.writeAll(); }
        void second() { t.readAll(); }
    } r{t};
    run(state, r, phase);
}

// Keeps bytes per second of every run (the median when runs are repeated) and prints
// stream ÷ direct per case at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Keeps plain runs and the median aggregate, and skips the other aggregates.
    // "Stream/zlib6_Read" is split at its first slash and stored as
    // rates_["zlib6_Read"]["Stream"]. A later report under the same name overwrites an earlier
    // one.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;
            const std::string name = run.run_name.str();
            const auto slash = name.find('/');
            // This counter comes from SetBytesProcessed in run.
            const auto it = run.counters.find("bytes_per_second");
            if (slash != std::string::npos && it != run.counters.end())
                rates_[name.substr(slash + 1)][name.substr(0, slash)] = it->second;
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nstream throughput / direct throughput\n");
        for (const auto& [name, byKind] : rates_) {
            const auto direct = byKind.find("Direct");
            const auto stream = byKind.find("Stream");
            // Both kinds must be present, and the direct rate must be positive so that the
            // division is defined. A printed value above 1 means the stream was faster.
            if (direct != byKind.end() && stream != byKind.end() && direct->second > 0)
                std::printf("  %-22s %.3f\n", name.c_str(), stream->second / direct->second);
        }
    }

private:
    // The outer key is the case and phase, the inner key is Direct or Stream, and the value is
    // bytes per second. std::map prints the cases in name order.
    std::map<std::string, std::map<std::string, double>> rates_;
};

} // namespace

int main(int argc, char** argv)
{
    struct Case {
        const char* name;
        std::uint8_t alg, mode;
    };
    struct PhaseName {
        const char* name;
        Phase phase;
    };
    // Three cases by three phases by two kinds gives 18 registered benchmarks.
    for (const Case c : {Case{"zlib1", 1, 1}, Case{"zlib6", 1, 6}, Case{"bzip2_9", 2, 9}}) {
        for (const PhaseName p : {PhaseName{"WriteRead", Phase::WriteRead},
                                  PhaseName{"Write", Phase::Write}, PhaseName{"Read", Phase::Read}}) {
            const std::string suffix = std::string(c.name) + "_" + p.name;
            benchmark::RegisterBenchmark(("Direct/" + suffix).c_str(), directBench, c.alg, c.mode, p.phase)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("Stream/" + suffix).c_str(), streamBench, c.alg, c.mode, p.phase)
                ->Unit(benchmark::kMillisecond);
        }
    }
    // Called after registration, so that command-line filters and repetitions apply to every case;
    // the custom reporter replaces the default console one.
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
