#include "engine/core/crc32.h"

#include <zlib.h>

#if defined(__x86_64__)
#include <immintrin.h>
#define VOKABO_CRC32_FOLDING 1
#endif

namespace engine {

namespace {

// zlib computes the same reflected CRC with the register inverted before and after; inverting
// around its call removes that.
std::uint32_t crcByZlib(const std::uint8_t* p, std::size_t n, std::uint32_t crc)
{
    return static_cast<std::uint32_t>(~crc32_z(~crc & 0xFFFFFFFFu, p, n));
}

#ifdef VOKABO_CRC32_FOLDING

// Every compressed block is checked on each read and write, so the CRC runs over all content
// that passes through a compressed stream. Carry-less multiplication folds 64 bytes per step
// (the published PCLMULQDQ method), several times faster than zlib's word loop. The constants
// are powers of x modulo the polynomial, bit-reflected: for folding across 512 and 128 bits,
// for reducing 64 bits to 32, and the polynomial with its Barrett quotient.
constexpr long long kFold512Low = 0x154442bd4, kFold512High = 0x1c6e41596;
constexpr long long kFold128Low = 0x1751997d0, kFold128High = 0x0ccaa009e;
constexpr long long kFold64 = 0x163cd6124;
constexpr long long kPolynomial = 0x1db710641, kBarrettQuotient = 0x1f7011641;

__attribute__((target("pclmul,sse4.1"))) inline __m128i foldInto(__m128i acc, __m128i k, __m128i next)
{
    const __m128i low = _mm_clmulepi64_si128(acc, k, 0x00);
    const __m128i high = _mm_clmulepi64_si128(acc, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

inline __m128i load16(const std::uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// CRC of `n` bytes, n ≥ 64 and a multiple of 16, continuing from `crc`.
__attribute__((target("pclmul,sse4.1"))) std::uint32_t crcByFolding(const std::uint8_t* p,
                                                                    std::size_t n, std::uint32_t crc)
{
    __m128i a0 = _mm_xor_si128(load16(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i a1 = load16(p + 16);
    __m128i a2 = load16(p + 32);
    __m128i a3 = load16(p + 48);
    p += 64;
    n -= 64;
    const __m128i k512 = _mm_set_epi64x(kFold512High, kFold512Low);
    for (; n >= 64; p += 64, n -= 64) {
        a0 = foldInto(a0, k512, load16(p));
        a1 = foldInto(a1, k512, load16(p + 16));
        a2 = foldInto(a2, k512, load16(p + 32));
        a3 = foldInto(a3, k512, load16(p + 48));
    }
    const __m128i k128 = _mm_set_epi64x(kFold128High, kFold128Low);
    __m128i a = foldInto(foldInto(foldInto(a0, k128, a1), k128, a2), k128, a3);
    for (; n >= 16; p += 16, n -= 16)
        a = foldInto(a, k128, load16(p));

    const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);
    a = _mm_xor_si128(_mm_srli_si128(a, 8), _mm_clmulepi64_si128(a, k128, 0x10));
    const __m128i k64 = _mm_set_epi64x(0, kFold64);
    a = _mm_xor_si128(_mm_srli_si128(a, 4), _mm_clmulepi64_si128(_mm_and_si128(a, low32), k64, 0x00));
    const __m128i barrett = _mm_set_epi64x(kBarrettQuotient, kPolynomial);
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(a, low32), barrett, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), barrett, 0x00);
    return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(a, t), 1));
}

bool cpuCanFold()
{
    static const bool can = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return can;
}

#endif

} // namespace

std::uint32_t calcCrc32(std::span<const std::uint8_t> data, std::uint32_t crc) noexcept
{
    const std::uint8_t* p = data.data();
    std::size_t n = data.size();
#ifdef VOKABO_CRC32_FOLDING
    if (n >= 64 && cpuCanFold()) {
        const std::size_t bulk = n & ~std::size_t{15};
        crc = crcByFolding(p, bulk, crc);
        p += bulk;
        n -= bulk;
    }
#endif
    return n > 0 ? crcByZlib(p, n, crc) : crc;
}

std::uint32_t calcCrc32(std::span<const std::byte> data, std::uint32_t crc) noexcept
{
    return calcCrc32(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()), crc);
}

} // namespace engine
