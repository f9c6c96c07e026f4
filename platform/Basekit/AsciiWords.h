// Eight bytes tested at once for the bytes a scanner stops at, so that runs
// of ordinary printable ASCII cost a few instructions per word: shared by the
// line reader and the wire codec, which both scan every byte they are given.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kx::ascii {

#if defined(__SSE2__)
// Where the processor has SSE2 (every x86-64), sixteen bytes are tested at
// once: bit i of the mask is set when byte i at p is outside printable ASCII
// or equal to one of extra. Exact for every byte.
template <char... extra> inline unsigned stopMask16(const char* p) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // One added, the bytes below 0x20 stay below 0x21 and, signed, 0x7F and
    // the bytes with the high bit wrap below it: one test for all of them.
    __m128i stop = _mm_cmplt_epi8(_mm_add_epi8(bytes, _mm_set1_epi8(1)), _mm_set1_epi8(0x21));
    ((stop = _mm_or_si128(stop, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(extra)))), ...);
    return static_cast<unsigned>(_mm_movemask_epi8(stop));
}
#endif

inline constexpr uint64_t kOnes = 0x0101010101010101u;
inline constexpr uint64_t kHighs = 0x8080808080808080u;

// The high bit set in each byte of the word equal to c. Like the other flag
// words here, exact for the first such byte in memory; a borrow may flag
// bytes after it.
inline uint64_t bytesEqual(uint64_t word, unsigned char c) {
    const uint64_t v = word ^ (kOnes * c);
    return (v - kOnes) & ~v & kHighs;
}

// The high bit set in each byte of the word outside printable ASCII: below
// 0x20 or above 0x7E (0x7F and every byte with the high bit).
inline uint64_t notPrintableBytes(uint64_t word) {
    const uint64_t below = (word - kOnes * 0x20) & ~word;
    const uint64_t above = (word + kOnes * (127 - 0x7E)) | word;
    return (below | above) & kHighs;
}

// How many bytes of the word, in memory order, come before the first one
// flagged (flags not zero).
inline size_t bytesBeforeFlag(uint64_t flags) {
    if constexpr (std::endian::native == std::endian::little)
        return static_cast<size_t>(std::countr_zero(flags)) / 8;
    else
        return static_cast<size_t>(std::countl_zero(flags)) / 8;
}

// The first byte from p on that is outside printable ASCII, or end.
inline const char* skipPrintable(const char* p, const char* end) {
#if defined(__SSE2__)
    for (; end - p >= 16; p += 16)
        if (const unsigned mask = stopMask16<>(p))
            return p + std::countr_zero(mask);
#endif
    for (uint64_t word; end - p >= 8; p += 8) {
        std::memcpy(&word, p, 8);
        if (const uint64_t flags = notPrintableBytes(word))
            return p + bytesBeforeFlag(flags);
    }
    while (p != end && static_cast<unsigned char>(*p) >= 0x20 &&
           static_cast<unsigned char>(*p) <= 0x7E)
        ++p;
    return p;
}

} // namespace kx::ascii
