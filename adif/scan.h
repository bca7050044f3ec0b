// Byte scans on the hot path of every read: finding and counting line ends,
// sixteen bytes at a time where the processor allows.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kmv::scan {

// First CR, LF or character 26 (the end of a text file) in [p, end), or end.
inline const char* findLineBreak(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i eof = _mm_set1_epi8(26);
    for (; end - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int hits = _mm_movemask_epi8(_mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)), _mm_cmpeq_epi8(v, eof)));
        if (hits != 0) {
            return p + __builtin_ctz(static_cast<unsigned>(hits));
        }
    }
#endif
    for (; p < end; ++p) {
        if (*p == '\r' || *p == '\n' || *p == 26) {
            return p;
        }
    }
    return end;
}

// First i with p[i] == '<' and p[i + 4] == '>' (a five-character tag such as
// <EOR>) in [p, end), or end. Most tags are longer, so few candidates pass.
inline const char* findShortTag(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i lt = _mm_set1_epi8('<');
    const __m128i gt = _mm_set1_epi8('>');
    for (; end - p >= 20; p += 16) {
        const __m128i open = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i close = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4));
        const int hits =
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(open, lt), _mm_cmpeq_epi8(close, gt)));
        if (hits != 0) {
            return p + __builtin_ctz(static_cast<unsigned>(hits));
        }
    }
#endif
    for (; end - p >= 5; ++p) {
        if (p[0] == '<' && p[4] == '>') {
            return p;
        }
    }
    return end;
}

// Calls f(offset) for every `byte` in [p, end), in order, until f returns
// false. Walks sixteen bytes at a time, so a record's many "<" cost no call each.
template <class F>
inline void forEachByte(const char* p, const char* end, char byte, F&& f) {
    const char* const begin = p;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8(byte);
    for (; end - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, wanted)));
        while (hits != 0) {
            if (!f(static_cast<std::size_t>(p - begin) + __builtin_ctz(hits))) {
                return;
            }
            hits &= hits - 1;
        }
    }
#endif
    for (; p < end; ++p) {
        if (*p == byte && !f(static_cast<std::size_t>(p - begin))) {
            return;
        }
    }
}

// Counts line ends in [p, end): every CR, and every LF that does not follow
// a CR. `afterCr` carries whether the byte before p was a CR, in and out.
inline std::int64_t countLineEnds(const char* p, const char* end, bool& afterCr) {
    std::int64_t count = 0;
#if defined(__SSE2__)
    if (end - p > 16) {
        // The first byte alone, so that every vector below has the byte
        // before it at hand.
        count += *p == '\r' || (*p == '\n' && !afterCr) ? 1 : 0;
        ++p;
        const __m128i cr = _mm_set1_epi8('\r');
        const __m128i lf = _mm_set1_epi8('\n');
        const __m128i zero = _mm_setzero_si128();
        while (end - p >= 16) {
            // Per-byte counters, summed before any of them can overflow.
            __m128i counts = zero;
            const std::ptrdiff_t rounds = std::min<std::ptrdiff_t>(255, (end - p) / 16);
            for (std::ptrdiff_t i = 0; i < rounds; ++i, p += 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 1));
                const __m128i ends = _mm_or_si128(
                    _mm_cmpeq_epi8(v, cr),
                    _mm_andnot_si128(_mm_cmpeq_epi8(before, cr), _mm_cmpeq_epi8(v, lf)));
                counts = _mm_sub_epi8(counts, ends);
            }
            const __m128i sums = _mm_sad_epu8(counts, zero);
            count += _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
        }
        afterCr = p[-1] == '\r';
    }
#endif
    for (; p < end; ++p) {
        if (*p == '\r') {
            ++count;
            afterCr = true;
        } else {
            if (*p == '\n' && !afterCr) {
                ++count;
            }
            afterCr = false;
        }
    }
    return count;
}

}  // namespace kmv::scan
