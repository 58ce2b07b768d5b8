// A dictionary table on disk (Word STRING 240 with the unique index "Word", Transl memo of 50 to
// 2000 bytes) through the table objects, against SQLite doing the same work in the same run:
//   Insert      N records in one transaction. Ours: Table::insertValues between
//               Database::startTransaction and commit; SQLite: BEGIN, a prepared INSERT, COMMIT
//               (default settings: rollback journal, full synchronous, default cache).
//   InsertEach  N records, each committed on its own, as the trainer stores words. Ours:
//               Table::insertValues outside a transaction; SQLite: the prepared INSERT in
//               autocommit mode with synchronous=OFF, since our commits do not flush either.
//   Seek        one exact search by a random stored word, reading the translation.
//   Nearest     one nearest search by a random prefix (1 to 3 letters) of a stored word,
//               reading the word and translation found.
//   Scan        all N records in index order, reading every translation.
// Seek, Nearest and Scan work on the files the last insert benchmark built.
// SQLite's column "word" uses a collation that calls the engine's own key collation, so both
// order and compare words alike. At the end the two files' sizes are printed.
//
// N is VOKABO_BENCH_ENTRIES (default 100 000); a smaller N makes a quick run:
//   VOKABO_BENCH_ENTRIES=10000 build/bin/dictionary_table_bench

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "engine/access/database.h"
#include "engine/access/disk_storage.h"
#include "engine/access/table.h"
#include "engine/core/collation.h"
#include "ratio_reporter.h"

namespace {

namespace fs = std::filesystem;

std::size_t entryCount()
{
    const char* text = std::getenv("VOKABO_BENCH_ENTRIES");
    const long n = text ? std::strtol(text, nullptr, 10) : 0;
    return n > 0 ? static_cast<std::size_t>(n) : 100000;
}

// The benchmark's words and translations, the same for both stores. Words are unique random
// strings, Latin or Cyrillic; translations are made from the entry's number when needed.
class Entries {
public:
    explicit Entries(std::size_t n)
    {
        std::mt19937 random(1234);
        static const std::vector<std::string> cyrillic = {"а", "б", "в", "г", "д", "е", "ж", "з", "и", "к", "л",
                                                          "м", "н", "о", "п", "р", "с", "т", "у", "ф", "я"};
        std::set<std::string> seen;
        while (words_.size() < n) {
            const bool latin = random() % 2 == 0;
            const std::size_t length = 3 + random() % 10;
            std::string w;
            for (std::size_t i = 0; i < length; ++i)
                w += latin ? std::string(1, static_cast<char>('a' + random() % 26)) : cyrillic[random() % cyrillic.size()];
            if (seen.insert(w).second)
                words_.push_back(std::move(w));
        }
    }

    std::size_t size() const { return words_.size(); }
    const std::string& word(std::size_t i) const { return words_[i]; }

    // Made by a cheap generator, so that the insert benchmarks time the stores, not the data.
    static std::string translation(std::size_t i)
    {
        std::uint64_t state = (i + 1) * 0x9E3779B97F4A7C15ULL;
        const auto next = [&state] {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            return state;
        };
        const std::size_t length = 50 + next() % 1951;
        static constexpr std::string_view kOpening = "{\\rtf1 ";
        std::string t(length, '}');
        std::copy(kOpening.begin(), kOpening.end(), t.begin());
        for (std::size_t k = kOpening.size(); k < length - 1; k += 8) {
            std::uint64_t letters = next();
            for (std::size_t b = k; b < std::min(k + 8, length - 1); ++b, letters >>= 8)
                t[b] = static_cast<char>('a' + (letters & 0xFF) % 26);
        }
        return t;
    }

    // The first 1 to 3 letters of a random word.
    std::string prefix(std::mt19937& random) const
    {
        const std::string& w = words_[random() % words_.size()];
        std::size_t letters = 1 + random() % 3;
        std::size_t end = 0;
        while (end < w.size() && letters > 0) {
            end += (static_cast<unsigned char>(w[end]) < 0x80) ? 1 : 2;
            --letters;
        }
        return w.substr(0, end);
    }

private:
    std::vector<std::string> words_;
};

const Entries& entries()
{
    static const Entries e(entryCount());
    return e;
}

fs::path workDir()
{
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("vokabo-dictbench-" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// --- ours --------------------------------------------------------------------------------

class EngineStore {
public:
    EngineStore() : db_("Database2", disk_)
    {
        db_.setDatabaseFileName(file().string());
        db_.setDatabaseName("diction");
    }
    ~EngineStore() { db_.close(); }

    static fs::path file() { return workDir() / "dictionary.abs"; }

    bool built() const { return built_; }

    // Builds the file anew, in one transaction or committing each record.
    void build(bool oneTransaction)
    {
        db_.close();
        fs::remove(file());
        db_.createDatabaseFile();
        engine::Table creator("Creator");
        creator.setDatabaseName("diction");
        creator.setTableName("dictionary");
        creator.fieldDefs = {{.name = "Word", .type = engine::FieldType::String, .size = 240},
                             {.name = "Transl", .type = engine::FieldType::FmtMemo}};
        creator.indexDefs = {{.name = "Word", .fields = "Word", .unique = true}};
        creator.createTable();
        engine::Table& t = table();
        if (oneTransaction)
            db_.startTransaction();
        // One value list serves every record, as the SQLite side binds its values: the harness
        // copies nothing the engine does not copy itself.
        std::vector<std::string> values(2);
        for (std::size_t i = 0; i < entries().size(); ++i) {
            values[0] = entries().word(i);
            values[1] = Entries::translation(i);
            t.insertValues(values);
        }
        if (oneTransaction)
            db_.commit();
        if (static_cast<std::size_t>(t.recordCount()) != entries().size())
            throw std::runtime_error("not every entry was inserted");
        built_ = true;
    }

    engine::Table& table()
    {
        if (!table_) {
            table_ = std::make_unique<engine::Table>("Table2");
            table_->setDatabaseName("diction");
            table_->setTableName("dictionary");
            table_->setIndexName("word");
        }
        if (!table_->active())
            table_->open();
        return *table_;
    }

    void close() { db_.close(); }

private:
    engine::DiskStorageProvider disk_;
    engine::Database db_;
    std::unique_ptr<engine::Table> table_;
    bool built_ = false;
};

// The store; built first when `ready` and not built yet.
EngineStore& engineStore(bool ready = true)
{
    static EngineStore store;
    if (ready && !store.built())
        store.build(true);
    return store;
}

// --- SQLite --------------------------------------------------------------------------------

int collateLikeEngine(void*, int aSize, const void* a, int bSize, const void* b)
{
    static const auto& collation = engine::Collation::of(engine::CaseRule::Sensitive);
    return collation.compare(std::string_view(static_cast<const char*>(a), static_cast<std::size_t>(aSize)),
                             std::string_view(static_cast<const char*>(b), static_cast<std::size_t>(bSize)));
}

class SqliteStore {
public:
    ~SqliteStore() { close(); }

    static fs::path file() { return workDir() / "dictionary.sqlite"; }

    // Builds the file anew, in one transaction or committing each record.
    void build(bool oneTransaction)
    {
        close();
        fs::remove(file());
        open();
        exec("CREATE TABLE dictionary(word TEXT NOT NULL COLLATE BG, transl BLOB)");
        exec("CREATE UNIQUE INDEX word ON dictionary(word)");
        if (oneTransaction)
            exec("BEGIN");
        else
            exec("PRAGMA synchronous=OFF");
        sqlite3_stmt* insert = prepare("INSERT INTO dictionary(word, transl) VALUES(?1, ?2)");
        for (std::size_t i = 0; i < entries().size(); ++i) {
            const std::string t = Entries::translation(i);
            sqlite3_bind_text(insert, 1, entries().word(i).data(), static_cast<int>(entries().word(i).size()), SQLITE_STATIC);
            sqlite3_bind_blob(insert, 2, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(insert) != SQLITE_DONE)
                throw std::runtime_error(sqlite3_errmsg(db_));
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        if (oneTransaction)
            exec("COMMIT");
        else
            exec("PRAGMA synchronous=FULL");
        built_ = true;
    }

    bool built() const { return built_; }

    sqlite3* db()
    {
        if (!db_)
            open();
        return db_;
    }

    sqlite3_stmt* prepare(const char* sql)
    {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db(), sql, -1, &s, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db_));
        return s;
    }

    void close()
    {
        if (db_)
            sqlite3_close(db_);
        db_ = nullptr;
    }

private:
    void open()
    {
        if (sqlite3_open(file().c_str(), &db_) != SQLITE_OK)
            throw std::runtime_error("cannot open the SQLite file");
        sqlite3_create_collation_v2(db_, "BG", SQLITE_UTF8, nullptr, collateLikeEngine, nullptr);
    }

    void exec(const char* sql)
    {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db_));
    }

    sqlite3* db_ = nullptr;
    bool built_ = false;
};

// The store; built first when `ready` and not built yet.
SqliteStore& sqliteStore(bool ready = true)
{
    static SqliteStore store;
    if (ready && !store.built())
        store.build(true);
    return store;
}

// --- the benchmarks ----------------------------------------------------------------------

void countRecords(benchmark::State& state)
{
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * entries().size()));
    state.counters["per_record_us"] = benchmark::Counter(static_cast<double>(state.iterations() * entries().size()),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                         benchmark::Counter::kIs1000);
}

void BM_Insert_Engine(benchmark::State& state)
{
    for (auto _ : state)
        engineStore(false).build(true);
    countRecords(state);
}

void BM_Insert_Sqlite(benchmark::State& state)
{
    for (auto _ : state)
        sqliteStore(false).build(true);
    countRecords(state);
}

void BM_InsertEach_Engine(benchmark::State& state)
{
    for (auto _ : state)
        engineStore(false).build(false);
    countRecords(state);
}

void BM_InsertEach_Sqlite(benchmark::State& state)
{
    for (auto _ : state)
        sqliteStore(false).build(false);
    countRecords(state);
}

void BM_Seek_Engine(benchmark::State& state)
{
    engine::Table& t = engineStore().table();
    std::mt19937 random(7);
    std::size_t bytes = 0;
    for (auto _ : state) {
        if (!t.seekKey({entries().word(random() % entries().size())}))
            state.SkipWithError("a stored word was not found");
        bytes += t.fields()[1]->value()->size();
    }
    benchmark::DoNotOptimize(bytes);
}

void BM_Seek_Sqlite(benchmark::State& state)
{
    sqlite3_stmt* s = sqliteStore().prepare("SELECT transl FROM dictionary WHERE word = ?1");
    std::mt19937 random(7);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string& w = entries().word(random() % entries().size());
        sqlite3_bind_text(s, 1, w.data(), static_cast<int>(w.size()), SQLITE_STATIC);
        if (sqlite3_step(s) != SQLITE_ROW)
            state.SkipWithError("a stored word was not found");
        sqlite3_column_blob(s, 0);
        bytes += static_cast<std::size_t>(sqlite3_column_bytes(s, 0));
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    benchmark::DoNotOptimize(bytes);
}

void BM_Nearest_Engine(benchmark::State& state)
{
    engine::Table& t = engineStore().table();
    std::mt19937 random(11);
    std::size_t bytes = 0;
    for (auto _ : state) {
        t.seekNearest({entries().prefix(random)});
        bytes += t.fields()[0]->value()->size() + t.fields()[1]->value()->size();
    }
    benchmark::DoNotOptimize(bytes);
}

void BM_Nearest_Sqlite(benchmark::State& state)
{
    sqlite3_stmt* s =
        sqliteStore().prepare("SELECT word, transl FROM dictionary WHERE word >= ?1 ORDER BY word LIMIT 1");
    std::mt19937 random(11);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string p = entries().prefix(random);
        sqlite3_bind_text(s, 1, p.data(), static_cast<int>(p.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(s) == SQLITE_ROW) {
            sqlite3_column_text(s, 0);
            sqlite3_column_blob(s, 1);
            bytes += static_cast<std::size_t>(sqlite3_column_bytes(s, 0) + sqlite3_column_bytes(s, 1));
        }
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    benchmark::DoNotOptimize(bytes);
}

void BM_Scan_Engine(benchmark::State& state)
{
    engine::Table& t = engineStore().table();
    for (auto _ : state) {
        std::size_t bytes = 0;
        std::size_t rows = 0;
        for (t.first(); !t.eof(); t.next()) {
            bytes += t.fields()[1]->value()->size();
            ++rows;
        }
        if (rows != entries().size())
            state.SkipWithError("the scan missed records");
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * entries().size()));
}

void BM_Scan_Sqlite(benchmark::State& state)
{
    sqlite3_stmt* s = sqliteStore().prepare("SELECT word, transl FROM dictionary ORDER BY word");
    for (auto _ : state) {
        std::size_t bytes = 0;
        std::size_t rows = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            sqlite3_column_text(s, 0);
            sqlite3_column_blob(s, 1);
            bytes += static_cast<std::size_t>(sqlite3_column_bytes(s, 1));
            ++rows;
        }
        sqlite3_reset(s);
        if (rows != entries().size())
            state.SkipWithError("the scan missed records");
        benchmark::DoNotOptimize(bytes);
    }
    sqlite3_finalize(s);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * entries().size()));
}

BENCHMARK(BM_Insert_Engine)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Insert_Sqlite)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertEach_Engine)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertEach_Sqlite)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Seek_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Seek_Sqlite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Nearest_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Nearest_Sqlite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Scan_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scan_Sqlite)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    std::printf("Entries: %zu\n", entries().size());
    const int rc = runWithRatios(argc, argv,
                                 {{"BM_Insert_Engine/iterations:1", "BM_Insert_Sqlite/iterations:1"},
                                  {"BM_InsertEach_Engine/iterations:1", "BM_InsertEach_Sqlite/iterations:1"},
                                  {"BM_Seek_Engine", "BM_Seek_Sqlite"},
                                  {"BM_Nearest_Engine", "BM_Nearest_Sqlite"},
                                  {"BM_Scan_Engine", "BM_Scan_Sqlite"}});
    engineStore(false).close();
    sqliteStore(false).close();
    std::error_code ec;
    const auto ours = fs::file_size(EngineStore::file(), ec);
    const auto theirs = fs::file_size(SqliteStore::file(), ec);
    if (!ec && theirs > 0)
        std::printf("\nFile size: ours %ju bytes, SQLite %ju bytes = %.2f x\n", static_cast<std::uintmax_t>(ours),
                    static_cast<std::uintmax_t>(theirs), static_cast<double>(ours) / static_cast<double>(theirs));
    fs::remove_all(workDir(), ec);
    return rc;
}
