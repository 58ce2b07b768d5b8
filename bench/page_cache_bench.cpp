// A page found in the cache costs no file access: fetching pages through the page cache against
// reading each of them from the file, for the same 64 pages.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "engine/file/disk_page_manager.h"

namespace {

// Page numbers run from 2, so each benchmark cycles through pages 2 to 65, and iteration 64 comes
// back to page 2.
constexpr int kPages = 64;
constexpr engine::SessionId kSession{0};

struct BenchDatabase {
    std::filesystem::path dir;
    engine::DiskPageManager pages;

    // Adds kPages empty table pages and commits them, then closes and reopens the file before any
    // benchmark runs.
    BenchDatabase()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vokabo-bench-XXXXXX").string();
        dir = ::mkdtemp(pattern.data());
        const std::string path = (dir / "bench.abs").string();
        pages.createDatabaseFile(path, engine::Password{}, 8, 4096);
        for (int i = 0; i < kPages; ++i)
            pages.releasePage(pages.addPage(kSession, engine::PageType::TableRecord));
        pages.commitSession(kSession);
        pages.closeDatabaseFile();
        pages.openDatabaseFile(path, engine::Password{}, engine::OpenMode{});
    }
    ~BenchDatabase()
    {
        pages.closeDatabaseFile();
        std::filesystem::remove_all(dir);
    }
};

void BM_GetPageThroughCache(benchmark::State& state)
{
    BenchDatabase db;
    int n = 0;
    for (auto _ : state) {
        // Each page fetched is released in the same iteration, so every getPage is paired with a
        // releasePage.
        engine::Page& p = db.pages.getPage(kSession, engine::PageNo(2 + n % kPages), true, std::nullopt);
        benchmark::DoNotOptimize(p.data()[0]);
        db.pages.releasePage(p);
        ++n;
    }
}
BENCHMARK(BM_GetPageThroughCache);

void BM_ReadPageFromFile(benchmark::State& state)
{
    BenchDatabase db;
    int n = 0;
    // One Page object is reused; readPage refills it from the file for each page number and needs
    // no release.
    engine::Page p;
    for (auto _ : state) {
        p.setPageNo(engine::PageNo(2 + n % kPages));
        db.pages.readPage(p);
        benchmark::DoNotOptimize(p.data()[0]);
        ++n;
    }
}
BENCHMARK(BM_ReadPageFromFile);

} // namespace

BENCHMARK_MAIN();
