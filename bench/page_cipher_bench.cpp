// Cost of encrypting page data against copying it: encrypt + decrypt of the 4056-byte data area
// of a 4096-byte page with each algorithm (what a write of an encrypted page costs on top of
// the write), the page-level form with its CRC, and the key set-up, each as a multiple of one
// memcpy of the same 4056 bytes.
#include "ratio_reporter.h"

#include "engine/file/page_cipher.h"
#include "engine/file/page_ciphers.h"
#include "engine/file/page_encryption.h"

#include <cstring>
#include <string>
#include <vector>

using namespace engine;

namespace {

constexpr std::size_t kPageSize = 4096;
// The data area is the page less 40 bytes: 4096 − 40 = 4056, the size that both the cipher
// benchmarks and the memcpy peer work on.
constexpr std::size_t kDataSize = kPageSize - 40;
// Every benchmark that main adds maps to this name in peerOf, so each ratio printed is a multiple
// of one memcpy.
const std::string kPeer = "MemcpyPageData";

std::vector<std::byte> sampleData(std::size_t n)
{
    // Byte i holds i * 7 cut to a byte; for example, i = 40 gives 280, stored as 24.
    std::vector<std::byte> b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::byte>(i * 7);
    return b;
}

void memcpyPageData(benchmark::State& state)
{
    const auto from = sampleData(kDataSize);
    std::vector<std::byte> to(kDataSize);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kDataSize);
        // DoNotOptimize and ClobberMemory keep the copy from being dropped as unused.
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kDataSize);
}

void encryptDecrypt(benchmark::State& state, CryptoAlgorithm algorithm)
{
    const PageCipher cipher(algorithm, "benchmark password");
    auto data = sampleData(kDataSize);
    for (auto _ : state) {
        // Encrypting and decrypting the same buffer in place makes one iteration one page's round
        // trip, which is the item counted below.
        cipher.encrypt(data);
        cipher.decrypt(data);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());   // pages
}

void pageWriteRoundTrip(benchmark::State& state)
{
    const PageCiphers ciphers("benchmark password");
    auto page = sampleData(kPageSize);
    for (auto _ : state) {
        encryptPageData(page, ciphers[CryptoAlgorithm::Rijndael128]);
        decryptPageData(page, 1, ciphers);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void keySetUp(benchmark::State& state, CryptoAlgorithm algorithm)
{
    for (auto _ : state) {
        // The cipher is built inside the loop, so each iteration times one key set-up.
        PageCipher cipher(algorithm, "benchmark password");
        benchmark::DoNotOptimize(&cipher);
    }
}

void allKeysSetUp(benchmark::State& state)
{
    for (auto _ : state) {
        // PageCiphers is built whole in each iteration, giving the "AllEight" cost of setting up
        // the keys it holds.
        PageCiphers ciphers("benchmark password");
        benchmark::DoNotOptimize(&ciphers);
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::map<std::string, std::string> peerOf;
    const auto add = [&](const std::string& name, auto&& fn) {
        benchmark::RegisterBenchmark(name.c_str(), fn);
        peerOf[name] = kPeer;
    };
    // The memcpy peer is registered directly rather than through add, so it gets no peer of its
    // own and no ratio line.
    benchmark::RegisterBenchmark(kPeer.c_str(), memcpyPageData);
    // Registers one EncryptDecrypt benchmark per algorithm code from 0 to kCryptoAlgorithmCount −
    // 1, named by cryptoAlgorithmName.
    for (std::uint8_t code = 0; code < kCryptoAlgorithmCount; ++code) {
        const CryptoAlgorithm a = *cryptoAlgorithmFromCode(code);
        add("EncryptDecrypt/" + std::string(cryptoAlgorithmName(a)),
            [a](benchmark::State& s) { encryptDecrypt(s, a); });
    }
    add("EncryptDecryptPageWithCrc/Rijndael_128", pageWriteRoundTrip);
    for (CryptoAlgorithm a : {CryptoAlgorithm::Rijndael128, CryptoAlgorithm::Blowfish})
        add("KeySetUp/" + std::string(cryptoAlgorithmName(a)),
            [a](benchmark::State& s) { keySetUp(s, a); });
    add("KeySetUp/AllEight", allKeysSetUp);
    return runWithRatios(argc, argv, std::move(peerOf));
}
