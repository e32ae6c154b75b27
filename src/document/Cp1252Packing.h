#pragma once
// Packing characters into Windows-1252 bytes sixteen or eight at a time, for the loops that
// encode whole files: most characters of a file are their own byte.
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>

namespace cp1252 {

// Two bits per character of the eight that is not its own byte: a high byte, or 0x80 to 0x9F.
inline unsigned othersMask(__m128i characters)
{
    const __m128i control =
        _mm_cmpeq_epi16(_mm_and_si128(characters, _mm_set1_epi16(0xE0)), _mm_set1_epi16(0x80));
    const __m128i low = _mm_cmpeq_epi16(
        _mm_and_si128(characters, _mm_set1_epi16(static_cast<short>(0xFF00))), _mm_setzero_si128());
    return unsigned(_mm_movemask_epi8(_mm_andnot_si128(low, _mm_set1_epi16(-1)))) |
           unsigned(_mm_movemask_epi8(control));
}

// Writes the low bytes of in[0..15] to out[0..15] and returns how many of them lead that are
// their own byte (16 for all). The bytes after those are to be written over.
inline std::size_t packSixteen(const char16_t *in, char *out)
{
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 8));
    const unsigned mask = othersMask(a) | (othersMask(b) << 16);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(a, b));
    return mask == 0 ? 16 : unsigned(__builtin_ctz(mask)) / 2;
}

// The same for in[0..7] and out[0..7].
inline std::size_t packEight(const char16_t *in, char *out)
{
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
    const unsigned mask = othersMask(a);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(a, _mm_setzero_si128()));
    return mask == 0 ? 8 : unsigned(__builtin_ctz(mask)) / 2;
}

} // namespace cp1252
#endif
