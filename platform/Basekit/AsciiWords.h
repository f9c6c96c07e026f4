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
// once: bit i of the mask is set when byte i of bytes (or at p) is outside
// printable ASCII or equal to one of extra. Exact for every byte.
template <char... extra> inline unsigned stopMask16(__m128i bytes) {
    // One added, the bytes below 0x20 stay below 0x21 and, signed, 0x7F and
    // the bytes with the high bit wrap below it: one test for all of them.
    __m128i stop = _mm_cmplt_epi8(_mm_add_epi8(bytes, _mm_set1_epi8(1)), _mm_set1_epi8(0x21));
    ((stop = _mm_or_si128(stop, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(extra)))), ...);
    return static_cast<unsigned>(_mm_movemask_epi8(stop));
}
template <char... extra> inline unsigned stopMask16(const char* p) {
    return stopMask16<extra...>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
#endif

// Whether c is printable ASCII other than each of extra: what the scanners
// below pass over, byte by byte.
template <char... extra> constexpr bool isPlainByte(unsigned char c) {
    return c >= 0x20 && c <= 0x7E && ((c != static_cast<unsigned char>(extra)) && ...);
}

namespace detail {

// findStop and copyToStop: one scan that copies [p, end) to out as it goes
// when out is given. Reads no byte outside [p, end): a text is scanned where
// its owner holds it, whatever lies after it.
template <char... extra> const char* scanToStop(char* out, const char* p, const char* end) {
#if defined(__SSE2__)
    const auto size = static_cast<size_t>(end - p);
    if (size >= 16) {
        for (; end - p > 16; p += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            if (out != nullptr) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
                out += 16;
            }
            if (const unsigned stops = stopMask16<extra...>(bytes))
                return p + std::countr_zero(stops);
        }
        // The last sixteen bytes, overlapping those already found plain.
        const auto back = static_cast<size_t>(16 - (end - p));
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16));
        if (out != nullptr)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out - back), bytes);
        const unsigned stops = stopMask16<extra...>(bytes) >> back;
        return stops != 0 ? p + std::countr_zero(stops) : end;
    }
    if (size >= 4) {
        // The first and the last four or eight bytes, which overlap, in one
        // register: bytes p[0..half) in the low lanes, end[-half..0) above.
        const size_t half = size >= 8 ? 8 : 4;
        uint64_t head = 0;
        uint64_t tail = 0;
        std::memcpy(&head, p, half);
        std::memcpy(&tail, end - half, half);
        if (out != nullptr) {
            std::memcpy(out, &head, half);
            std::memcpy(out + size - half, &tail, half);
        }
        const __m128i bytes =
            half == 8 ? _mm_set_epi64x(static_cast<int64_t>(tail), static_cast<int64_t>(head))
                      : _mm_set_epi64x(0, static_cast<int64_t>(head | tail << 32));
        const unsigned stops = stopMask16<extra...>(bytes) & ((1u << 2 * half) - 1);
        if (const unsigned first = stops & ((1u << half) - 1))
            return p + std::countr_zero(first);
        return stops != 0 ? end - half + std::countr_zero(stops >> half) : end;
    }
#endif
    for (; p != end && isPlainByte<extra...>(static_cast<unsigned char>(*p)); ++p)
        if (out != nullptr)
            *out++ = *p;
    return p;
}

} // namespace detail

// The first byte from p on that is outside printable ASCII or equal to one
// of extra, or end.
template <char... extra> const char* findStop(const char* p, const char* end) {
    return detail::scanToStop<extra...>(nullptr, p, end);
}

// findStop that also copies the bytes before the stop to out. It may write
// any of the end - p bytes from out, past the stop too.
template <char... extra> const char* copyToStop(char* out, const char* p, const char* end) {
    return detail::scanToStop<extra...>(out, p, end);
}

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
    // Thirty-two bytes a turn: most lines are longer than that, and one
    // turn costs less than two of sixteen.
    for (; end - p >= 32; p += 32)
        if (const unsigned mask = stopMask16<>(p) | stopMask16<>(p + 16) << 16)
            return p + std::countr_zero(mask);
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
