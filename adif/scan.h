// Byte scans on the hot path of every read: finding and counting line ends,
// sixteen bytes at a time where the processor allows.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kmv::scan {

// Bits set in a sixteen-bit mask (without relying on a popcount instruction,
// which the baseline x86-64 target lacks).
inline int bitCount16(unsigned v) {
    v = v - ((v >> 1) & 0x5555u);
    v = (v & 0x3333u) + ((v >> 2) & 0x3333u);
    v = (v + (v >> 4)) & 0x0F0Fu;
    return static_cast<int>((v + (v >> 8)) & 0x1Fu);
}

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
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    unsigned carry = afterCr ? 1u : 0u;
    for (; end - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const auto crs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)));
        const auto lfs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)));
        const unsigned crBefore = (crs << 1) | carry;
        count += bitCount16(crs) + bitCount16(lfs & ~crBefore & 0xFFFFu);
        carry = (crs >> 15) & 1u;
    }
    afterCr = carry != 0;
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
