#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

// Console output of Google Benchmark plus, at the end, each benchmark's time as a multiple of
// its peer's time measured in the same run; `peerOf` maps a benchmark's name to its peer's.
// CPU time is compared, which stays meaningful when other work shares the machine.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(std::map<std::string, std::string> peerOf) : peerOf_(std::move(peerOf)) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.error_occurred || r.run_type != Run::RT_Iteration)
                continue;
            // With --benchmark_repetitions the fastest repetition counts: the others were
            // slowed by something else.
            const double ns = r.GetAdjustedCPUTime() * toNs(r.time_unit);
            const auto [at, fresh] = nsPerIteration_.try_emplace(r.benchmark_name(), ns);
            if (!fresh && ns < at->second)
                at->second = ns;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nRatios to the peer in this run (CPU time per iteration):\n");
        for (const auto& [name, ns] : nsPerIteration_) {
            const auto peer = peerOf_.find(name);
            if (peer == peerOf_.end())
                continue;
            const auto peerNs = nsPerIteration_.find(peer->second);
            if (peerNs == nsPerIteration_.end() || peerNs->second <= 0)
                continue;
            std::printf("  %-40s %10.1f ns  = %8.2f x %s (%.1f ns)\n", name.c_str(), ns,
                        ns / peerNs->second, peer->second.c_str(), peerNs->second);
        }
    }

private:
    static double toNs(benchmark::TimeUnit unit)
    {
        switch (unit) {
        case benchmark::kNanosecond: return 1;
        case benchmark::kMicrosecond: return 1e3;
        case benchmark::kMillisecond: return 1e6;
        case benchmark::kSecond: return 1e9;
        }
        return 1;
    }

    std::map<std::string, std::string> peerOf_;   // benchmark name -> peer's name
    std::map<std::string, double> nsPerIteration_;
};

// main() of a benchmark program that reports ratios to peers.
inline int runWithRatios(int argc, char** argv, std::map<std::string, std::string> peerOf)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter(std::move(peerOf));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
