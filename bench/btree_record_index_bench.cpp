// Record index of the dictionary schema (Word STRING 240, MaxIndexedSize 20; Transl memo):
// 100 000 random inserts, then 100 000 seeks, against std::multimap doing the same work, in
// the same run. The multimap peers keep the words as std::string: once in byte order, once in
// the key collation (so the cost of the tree can be told from the cost of collating). Each
// iteration is 100 000 operations; per_op is the CPU time of one. On a shared machine run it
// with --benchmark_repetitions=3: the ratios take the fastest repetition.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/core/byte_order.h"
#include "engine/core/text_codec.h"
#include "engine/storage/btree_record_index.h"
#include "engine/storage/key_collation.h"
#include "ratio_reporter.h"

using namespace engine;

namespace {

constexpr int kCount = 100000;
constexpr std::size_t kRecordSize = 252;   // bitmap 1, Word 241, Transl 10

// Pages in memory, handed out without bookkeeping beyond what the tree needs.
class BenchPageStore : public PageStore {
public:
    std::int32_t pageSize() const override { return 4096; }
    PageHandle getPage(std::int32_t pageNo) override
    {
        return PageHandle(*this, pageNo, pages_[static_cast<std::size_t>(pageNo)], nullptr);
    }
    PageHandle addPage(std::uint16_t pageType) override
    {
        pages_.emplace_back(4096);
        used_.push_back(true);
        std::vector<std::byte>& b = pages_.back();
        writeLe<std::uint16_t>(b, 8, pageType);
        return PageHandle(*this, static_cast<std::int32_t>(pages_.size() - 1), b, nullptr);
    }
    void deletePage(std::int32_t pageNo) override { used_[static_cast<std::size_t>(pageNo)] = false; }
    bool isPageUsed(std::int32_t pageNo) override { return used_[static_cast<std::size_t>(pageNo)]; }
    std::int32_t totalPageCount() override { return static_cast<std::int32_t>(pages_.size()); }

protected:
    void releasePage(std::int32_t, void*, bool) override {}

private:
    std::vector<std::vector<std::byte>> pages_ = std::vector<std::vector<std::byte>>(6);
    std::vector<bool> used_ = std::vector<bool>(6, false);
};

RowId rowOf(int i) { return {100 + i / 16, static_cast<std::uint16_t>(i % 16)}; }
int indexOf(RowId r) { return (r.pageNo - 100) * 16 + r.slot; }

// The word table's records, read by RowID when a truncated key needs the whole word.
struct Records : RecordSource {
    std::vector<std::vector<std::byte>> rows;
    bool readRecord(RowId row, std::span<std::byte> record) override
    {
        const std::vector<std::byte>& r = rows[static_cast<std::size_t>(indexOf(row))];
        std::memcpy(record.data(), r.data(), r.size());
        return true;
    }
};

// 100 000 random lower-case Bulgarian words of 3 to 26 letters, as stored (Windows-1251); a
// quarter are longer than the 20 characters the stored key keeps.
struct Dictionary {
    std::vector<std::string> words;
    Records records;
    FieldDefs fields;
    IndexDef index;

    Dictionary()
    {
        std::mt19937 rng(42);
        const std::string letters = encode8bit("абвгдежзийклмнопрстуфхцчшщъьюя");
        for (int i = 0; i < kCount; ++i) {
            const std::size_t n = 3 + rng() % 24;
            std::string w;
            for (std::size_t k = 0; k < n; ++k)
                w += letters[rng() % letters.size()];
            words.push_back(w);
            std::vector<std::byte> r(kRecordSize);
            r[0] = std::byte{0xFE};   // Word set, Transl NULL
            std::memcpy(r.data() + 1, w.data(), w.size());
            records.rows.push_back(std::move(r));
        }
        auto word = std::make_unique<FieldDef>();
        word->name = "Word";
        word->setType(2, 240);
        auto transl = std::make_unique<FieldDef>();
        transl->name = "Transl";
        transl->setType(34, 0);
        fields.add(std::move(word));
        fields.add(std::move(transl));
        index.name = "Word";
        index.unique = true;
        index.columns.push_back({.fieldName = "Word"});
    }
};

Dictionary& dictionary()
{
    static Dictionary d;
    return d;
}

void perOperation(benchmark::State& state)
{
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kCount);
    state.counters["per_op"] = benchmark::Counter(static_cast<double>(state.iterations()) * kCount,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void buildIndex(Dictionary& d, BenchPageStore& store, IndexDef& def, std::unique_ptr<BTreeRecordIndex>& index)
{
    def = d.index;
    index = std::make_unique<BTreeRecordIndex>(store, d.fields, def, &d.records);
    index->create();
    for (int i = 0; i < kCount; ++i)
        index->insertEntry(d.records.rows[static_cast<std::size_t>(i)], rowOf(i));
}

void BM_RecordIndexInsert(benchmark::State& state)
{
    Dictionary& d = dictionary();
    for (auto _ : state) {
        BenchPageStore store;
        IndexDef def;
        std::unique_ptr<BTreeRecordIndex> index;
        buildIndex(d, store, def, index);
        benchmark::DoNotOptimize(index->first());
    }
    perOperation(state);
}

void BM_RecordIndexSeek(benchmark::State& state)
{
    Dictionary& d = dictionary();
    BenchPageStore store;
    IndexDef def;
    std::unique_ptr<BTreeRecordIndex> index;
    buildIndex(d, store, def, index);
    std::vector<int> order(kCount);
    for (int i = 0; i < kCount; ++i)
        order[static_cast<std::size_t>(i)] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    for (auto _ : state) {
        for (const int i : order) {
            SearchKey key = index->searchKey(d.records.rows[static_cast<std::size_t>(i)]);
            const std::optional<KeyPath> hit = index->seek(key, SeekCondition::Equal, SeekDirection::Forward);
            if (!hit)
                state.SkipWithError("word not found");
            benchmark::DoNotOptimize(hit);
        }
    }
    perOperation(state);
}

struct CollatedLess {
    bool operator()(const std::string& a, const std::string& b) const
    {
        return compareKeyText8(a, b, false, false) < 0;
    }
};

template <class Map>
void BM_MultimapInsert(benchmark::State& state)
{
    Dictionary& d = dictionary();
    for (auto _ : state) {
        Map map;
        for (int i = 0; i < kCount; ++i)
            map.emplace(d.words[static_cast<std::size_t>(i)], rowOf(i));
        benchmark::DoNotOptimize(map.begin());
    }
    perOperation(state);
}

template <class Map>
void BM_MultimapSeek(benchmark::State& state)
{
    Dictionary& d = dictionary();
    Map map;
    for (int i = 0; i < kCount; ++i)
        map.emplace(d.words[static_cast<std::size_t>(i)], rowOf(i));
    std::vector<int> order(kCount);
    for (int i = 0; i < kCount; ++i)
        order[static_cast<std::size_t>(i)] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    for (auto _ : state) {
        for (const int i : order) {
            const auto hit = map.find(d.words[static_cast<std::size_t>(i)]);
            if (hit == map.end())
                state.SkipWithError("word not found");
            benchmark::DoNotOptimize(hit);
        }
    }
    perOperation(state);
}

using ByteOrderMap = std::multimap<std::string, RowId>;
using CollatedMap = std::multimap<std::string, RowId, CollatedLess>;

} // namespace

int main(int argc, char** argv)
{
    const std::string suffix = "/iterations:3";
    auto add = [&](const std::string& name, auto fn) {
        benchmark::RegisterBenchmark(name.c_str(), fn)->Unit(benchmark::kMillisecond)->Iterations(3);
        return name + suffix;
    };
    const std::string insert = add("RecordIndexInsert", BM_RecordIndexInsert);
    const std::string insertBytes = add("MultimapInsert/ByteOrder", BM_MultimapInsert<ByteOrderMap>);
    const std::string insertCollated = add("MultimapInsert/Collated", BM_MultimapInsert<CollatedMap>);
    const std::string seek = add("RecordIndexSeek", BM_RecordIndexSeek);
    const std::string seekBytes = add("MultimapSeek/ByteOrder", BM_MultimapSeek<ByteOrderMap>);
    const std::string seekCollated = add("MultimapSeek/Collated", BM_MultimapSeek<CollatedMap>);
    // The collated peers are reported against the byte-order ones too, so that the three
    // ratios show what the collation costs and what the tree costs.
    return runWithRatios(argc, argv,
                         {{insert, insertBytes}, {insertCollated, insertBytes}, {seek, seekBytes},
                          {seekCollated, seekBytes}});
}
