#include "Crc32.h"

#include <zlib.h>

#if defined (__x86_64__) || defined (__i386__)
 #include <immintrin.h>
 #define ORVELANT_CRC_FOLDING 1
#endif

namespace
{
   #if ORVELANT_CRC_FOLDING
    /*  Folding with carry-less multiplication (the method of Gopal et al., "Fast CRC computation
        for generic polynomials using PCLMULQDQ"), in the bit-reflected domain of this CRC.
        The constants are x^n mod P(x) for the fold distances (4 x 128 + 64, 4 x 128 bits;
        128 + 64, 128 bits; 64 bits), then P(x) itself and floor(x^64 / P(x)) for the final
        Barrett reduction, each bit-reflected and shifted left by one. */
    alignas (16) const uint64_t foldBy4[2]   = { 0x0154442bd4ull, 0x01c6e41596ull };
    alignas (16) const uint64_t foldBy1[2]   = { 0x01751997d0ull, 0x00ccaa009eull };
    alignas (16) const uint64_t fold64[2]    = { 0x0163cd6124ull, 0 };
    alignas (16) const uint64_t barrett[2]   = { 0x01db710641ull, 0x01f7011641ull };

    /** One lane folded forward over the distance the constants stand for, with the next data. */
    __attribute__ ((target ("pclmul,sse4.1")))
    inline __m128i foldInto (__m128i lane, __m128i constants, __m128i next) noexcept
    {
        auto low = _mm_clmulepi64_si128 (lane, constants, 0x00);
        auto high = _mm_clmulepi64_si128 (lane, constants, 0x11);
        return _mm_xor_si128 (_mm_xor_si128 (low, high), next);
    }

    __attribute__ ((target ("sse2")))
    inline __m128i load (const unsigned char* p) noexcept
    {
        return _mm_loadu_si128 (reinterpret_cast<const __m128i*> (p));
    }

    /** The CRC register (already inverted) run over size bytes; size is at least 64 and a
        multiple of 16. */
    __attribute__ ((target ("pclmul,sse4.1")))
    uint32_t fold (uint32_t crc, const unsigned char* data, size_t size) noexcept
    {
        auto a = _mm_xor_si128 (load (data), _mm_cvtsi32_si128 ((int) crc));
        auto b = load (data + 16);
        auto c = load (data + 32);
        auto d = load (data + 48);
        data += 64;
        size -= 64;

        // Four lanes of 128 bits, each folded forward by 512 bits per block.
        auto k = _mm_load_si128 (reinterpret_cast<const __m128i*> (foldBy4));

        while (size >= 64)
        {
            a = foldInto (a, k, load (data));
            b = foldInto (b, k, load (data + 16));
            c = foldInto (c, k, load (data + 32));
            d = foldInto (d, k, load (data + 48));
            data += 64;
            size -= 64;
        }

        // The four lanes into one, then the 16-byte blocks left.
        k = _mm_load_si128 (reinterpret_cast<const __m128i*> (foldBy1));
        a = foldInto (a, k, b);
        a = foldInto (a, k, c);
        a = foldInto (a, k, d);

        while (size >= 16)
        {
            a = foldInto (a, k, load (data));
            data += 16;
            size -= 16;
        }

        // 128 bits to 64, to 32 ...
        const auto low32 = _mm_setr_epi32 (~0, 0, ~0, 0);
        auto t = _mm_clmulepi64_si128 (a, k, 0x10);
        a = _mm_xor_si128 (_mm_srli_si128 (a, 8), t);

        k = _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (fold64));
        t = _mm_srli_si128 (a, 4);
        a = _mm_xor_si128 (_mm_clmulepi64_si128 (_mm_and_si128 (a, low32), k, 0x00), t);

        // ... and the Barrett reduction to the 32-bit remainder.
        k = _mm_load_si128 (reinterpret_cast<const __m128i*> (barrett));
        t = _mm_clmulepi64_si128 (_mm_and_si128 (a, low32), k, 0x10);
        t = _mm_clmulepi64_si128 (_mm_and_si128 (t, low32), k, 0x00);
        a = _mm_xor_si128 (a, t);
        return (uint32_t) _mm_extract_epi32 (a, 1);
    }

    bool detectFolding() noexcept
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("pclmul") && __builtin_cpu_supports ("sse4.1");
    }
   #endif
}

uint32_t Crc32::updatePortable (uint32_t crc, const void* data, size_t size) noexcept
{
    return (uint32_t) crc32_z (crc, static_cast<const Bytef*> (data), size);
}

bool Crc32::isAccelerated() noexcept
{
   #if ORVELANT_CRC_FOLDING
    static const bool folding = detectFolding();
    return folding;
   #else
    return false;
   #endif
}

uint32_t Crc32::update (uint32_t crc, const void* data, size_t size) noexcept
{
   #if ORVELANT_CRC_FOLDING
    if (size >= 64 && isAccelerated())
    {
        const auto folded = size & ~(size_t) 15;
        crc = ~fold (~crc, static_cast<const unsigned char*> (data), folded);
        data = static_cast<const unsigned char*> (data) + folded;
        size -= folded;
    }
   #endif

    return size == 0 ? crc : updatePortable (crc, data, size);
}
