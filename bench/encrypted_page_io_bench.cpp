// Page reads and writes through DiskPageManager in a database encrypted with Rijndael_128
// against the same in a plain database, 64 pages of 4096 bytes in turn (from and to the
// system's file cache). The ratios at the end are time per page, encrypted ÷ plain; the pages
// per second of each are in the table. On a shared machine run it as
//   encrypted_page_io_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include "ratio_reporter.h"

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/file/cached_buffer_cipher.h"
#include "engine/file/disk_page_manager.h"

using namespace engine;

namespace {

constexpr int kPages = 64;
constexpr SessionId kSession{0};

// A database file of kPages committed pages, open in its own page manager.
struct BenchDatabase {
    std::filesystem::path dir;
    CachedBufferCipher cipher;
    DiskPageManager pages{&cipher};

    explicit BenchDatabase(const Password& password)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vokabo-bench-XXXXXX").string();
        dir = ::mkdtemp(pattern.data());
        const std::string path = (dir / "bench.abs").string();
        pages.createDatabaseFile(path, password, 8, 4096);
        for (int i = 0; i < kPages; ++i) {
            Page& p = pages.addPage(kSession, PageType::TableRecord);
            for (std::size_t b = 0; b < p.dataSize(); ++b)
                p.data()[b] = static_cast<std::byte>(b * 13 + static_cast<std::size_t>(i));
            pages.releasePage(p);
        }
        pages.commitSession(kSession);
        pages.closeDatabaseFile();
        pages.openDatabaseFile(path, password, OpenMode{});
    }
    ~BenchDatabase()
    {
        pages.closeDatabaseFile();
        std::filesystem::remove_all(dir);
    }
};

Password passwordFor(bool encrypted)
{
    return encrypted ? Password{"benchmark password", 0} : Password{};
}

void readPages(benchmark::State& state, bool encrypted)
{
    BenchDatabase db(passwordFor(encrypted));
    Page page;
    int n = 0;
    for (auto _ : state) {
        page.setPageNo(PageNo(2 + n++ % kPages));
        db.pages.readPage(page);
        benchmark::DoNotOptimize(page.data()[0]);
    }
    state.SetItemsProcessed(state.iterations());
}

void writePages(benchmark::State& state, bool encrypted)
{
    BenchDatabase db(passwordFor(encrypted));
    Page page;
    page.setPageNo(PageNo(2));
    db.pages.readPage(page);
    int n = 0;
    for (auto _ : state) {
        page.setPageNo(PageNo(2 + n++ % kPages));
        db.pages.writePage(page);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("ReadPage/Plain", readPages, false);
    benchmark::RegisterBenchmark("ReadPage/Rijndael_128", readPages, true);
    benchmark::RegisterBenchmark("WritePage/Plain", writePages, false);
    benchmark::RegisterBenchmark("WritePage/Rijndael_128", writePages, true);
    return runWithRatios(argc, argv,
                         {{"ReadPage/Rijndael_128", "ReadPage/Plain"},
                          {"WritePage/Rijndael_128", "WritePage/Plain"}});
}
