// Key comparison through the Bulgarian collation against plain byte comparison of the same keys:
// 20-character keys, Latin and Cyrillic, stored as Windows-1251 or UTF-8, and wide. Also counts
// heap allocations per comparison (malloc is wrapped in this program), which must be 0.
#include "ratio_reporter.h"

#include "engine/core/collation.h"
#include "engine/core/text_codec.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
// These are glibc's own allocation entry points; the wrappers below forward to them so that they
// don't call themselves again and recurse.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
}

namespace {
// Shared by all three wrappers and read by run before and after its loop. It is atomic because
// allocations may come from any thread, and relaxed ordering is enough because only the total
// matters.
std::atomic<long> allocations{0};
}

// Every allocation of the process (ICU's and operator new's included) passes here.
extern "C" void* malloc(std::size_t n)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}

extern "C" void* calloc(std::size_t n, std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, size);
}

extern "C" void* realloc(void* p, std::size_t n)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, n);
}

using namespace engine;

namespace {

// Pairs of 20-character keys differing late, as neighbouring index entries do.
const std::vector<std::pair<std::string, std::string>> kLatin = {
    {"information retrieve", "information retrieval"},
    {"the quick brown foxes", "the quick brown foxen"},
    {"understanding people", "understanding persons"},
    {"pronunciation drill a", "pronunciation drill b"},
};
// These are written as UTF-8 in the source; stored() either leaves them so or passes them through
// encode8bit.
const std::vector<std::pair<std::string, std::string>> kCyrillic = {
    {"информационна систем", "информационна систех"},
    {"бързата кафява лисиц", "бързата кафява лисич"},
    {"разбиране на хората а", "разбиране на хората б"},
    {"произношение на думит", "произношение на думиц"},
};

// Parallel lists: a[i] is always compared with b[i], never with another index.
struct Keys {
    std::vector<std::string> a, b;
};

// Gives the pairs in the byte form a benchmark compares, either UTF-8 as written or the result of
// encode8bit when as1251 is set.
Keys stored(const std::vector<std::pair<std::string, std::string>>& pairs, bool as1251)
{
    Keys k;
    for (const auto& [x, y] : pairs) {
        k.a.push_back(as1251 ? encode8bit(x) : x);
        k.b.push_back(as1251 ? encode8bit(y) : y);
    }
    return k;
}

// Decodes only the 1- to 3-byte UTF-8 forms the key sets use, so each character fits in one
// char16_t. For example, the lead byte 0xD0 is below 0xE0, so it gives len 2 and c = 0x10. The
// next byte 0xB1 adds 0x31, so c = (0x10 << 6) | 0x31 = 0x431.
std::u16string wide(std::string_view utf8)
{
    std::u16string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        const int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : 3;
        char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : (b & 0x0F);
        for (int k = 1; k < len; ++k)
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        out += static_cast<char16_t>(c);
        i += len;
    }
    return out;
}

// Each timed iteration is one comparison, cycling through the pairs with i wrapping modulo n. The
// allocation count is taken around the whole loop, so any allocation between the two loads is
// charged to the comparisons, averaged over the iterations.
template <class Compare>
void run(benchmark::State& state, const Keys& keys, Compare compare)
{
    const std::size_t n = keys.a.size();
    std::size_t i = 0;
    const long before = allocations.load();
    for (auto _ : state) {
        benchmark::DoNotOptimize(compare(keys.a[i], keys.b[i]));
        i = (i + 1) % n;
    }
    state.counters["allocs/compare"] =
        benchmark::Counter(double(allocations.load() - before) / double(state.iterations()));
}

void narrow(benchmark::State& state, const Keys& keys, CaseRule rule)
{
    const Collation& collation = Collation::of(rule);
    run(state, keys, [&](const std::string& a, const std::string& b) { return collation.compare(a, b); });
}

// Compares only a prefix of three fewer characters than a has, counted on a, e.g. 17 for a
// 20-character key.
void partial(benchmark::State& state, const Keys& keys)
{
    const Collation& collation = Collation::of(CaseRule::Sensitive);
    run(state, keys, [&](const std::string& a, const std::string& b) {
        return collation.compare(a, b, Collation::characterCount(a) - 3);
    });
}

// The UTF-16 forms are built before the timed loop, so only compareWide is measured. This
// benchmark reports no allocation counter.
void wideCompare(benchmark::State& state, const Keys& keys)
{
    std::vector<std::u16string> a, b;
    for (std::size_t i = 0; i < keys.a.size(); ++i) {
        a.push_back(wide(keys.a[i]));
        b.push_back(wide(keys.b[i]));
    }
    const Collation& collation = Collation::of(CaseRule::Sensitive);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(collation.compareWide(a[i], b[i]));
        i = (i + 1) % a.size();
    }
}

} // namespace

int main(int argc, char** argv)
{
    // These are static so that the capture-free lambdas registered below can name them, and so
    // that the keys captured by reference in peers still exist when the benchmarks run after
    // registration.
    static const Keys latin = stored(kLatin, false);
    static const Keys cyrillic1251 = stored(kCyrillic, true);
    static const Keys cyrillicUtf8 = stored(kCyrillic, false);
    Collation::of(CaseRule::Sensitive);   // open both collators before anything is measured
    Collation::of(CaseRule::Insensitive);

    // This maps each collation benchmark to the byte-comparison benchmark it is reported against.
    // The Memcmp and Strcmp runs get no entry of their own.
    std::map<std::string, std::string> peerOf;
    const auto add = [&](const std::string& name, const std::string& peer, auto&& fn) {
        benchmark::RegisterBenchmark(name.c_str(), fn);
        peerOf[name] = peer;
    };
    const auto peers = [&](const std::string& what, const Keys& keys) {
        benchmark::RegisterBenchmark(("Memcmp/" + what).c_str(), [&keys](benchmark::State& s) {
            run(s, keys, [](const std::string& a, const std::string& b) {
                // This compares only the shorter length, so a key that is a prefix of the other
                // compares equal here, unlike with strcmp.
                return std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
            });
        });
        benchmark::RegisterBenchmark(("Strcmp/" + what).c_str(), [&keys](benchmark::State& s) {
            run(s, keys, [](const std::string& a, const std::string& b) {
                return std::strcmp(a.c_str(), b.c_str());
            });
        });
    };
    peers("Latin", latin);
    peers("Cyrillic1251", cyrillic1251);
    peers("CyrillicUtf8", cyrillicUtf8);

    add("Collation/Latin", "Strcmp/Latin", [](benchmark::State& s) { narrow(s, latin, CaseRule::Sensitive); });
    add("Collation/LatinNoCase", "Strcmp/Latin",
        [](benchmark::State& s) { narrow(s, latin, CaseRule::Insensitive); });
    add("Collation/LatinPartial", "Strcmp/Latin", [](benchmark::State& s) { partial(s, latin); });
    add("Collation/Cyrillic1251", "Strcmp/Cyrillic1251",
        [](benchmark::State& s) { narrow(s, cyrillic1251, CaseRule::Sensitive); });
    add("Collation/Cyrillic1251NoCase", "Strcmp/Cyrillic1251",
        [](benchmark::State& s) { narrow(s, cyrillic1251, CaseRule::Insensitive); });
    add("Collation/CyrillicUtf8", "Strcmp/CyrillicUtf8",
        [](benchmark::State& s) { narrow(s, cyrillicUtf8, CaseRule::Sensitive); });
    add("Collation/Cyrillic1251Partial", "Strcmp/Cyrillic1251",
        [](benchmark::State& s) { partial(s, cyrillic1251); });
    // The wide comparisons are set against Strcmp on the narrow keys they were decoded from.
    add("CollationWide/Latin", "Strcmp/Latin", [](benchmark::State& s) { wideCompare(s, latin); });
    add("CollationWide/Cyrillic", "Strcmp/CyrillicUtf8",
        [](benchmark::State& s) { wideCompare(s, cyrillicUtf8); });
    return runWithRatios(argc, argv, std::move(peerOf));
}
