// Hex digits of bytes, one definition for the whole code base: the wire
// format's byte strings and \xHH escapes, the escaping of peer text in log
// lines and of control characters in the harness's output.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kx::hex {

inline constexpr char kDigits[] = "0123456789abcdef";

// The two lower-case hex digits of every byte, so that a byte is one lookup.
inline constexpr std::array<std::array<char, 2>, 256> kPairs = [] {
    std::array<std::array<char, 2>, 256> pairs{};
    for (int c = 0; c < 256; ++c)
        pairs[c] = {kDigits[c >> 4], kDigits[c & 0xF]};
    return pairs;
}();

// The value of every hex digit (either case); -1 for any other byte.
inline constexpr std::array<int, 256> kValues = [] {
    std::array<int, 256> values{};
    for (int c = 0; c < 256; ++c)
        values[c] = -1;
    for (int c = '0'; c <= '9'; ++c)
        values[c] = c - '0';
    for (int c = 'a'; c <= 'f'; ++c)
        values[c] = c - 'a' + 10;
    for (int c = 'A'; c <= 'F'; ++c)
        values[c] = c - 'A' + 10;
    return values;
}();

// Writes the hex digits of size bytes at out, two a byte; returns the
// position after them. Byte strings on the wire are long (a drop carries
// kilobytes): sixteen bytes are spelled at once where the processor can.
inline char* writePairs(char* out, const unsigned char* bytes, size_t size) {
#if defined(__SSE2__)
    // A nibble's digit is '0' plus the nibble, and 'a' - '9' - 1 more above 9.
    const auto digits = [](__m128i nibbles) {
        const __m128i above9 = _mm_cmpgt_epi8(nibbles, _mm_set1_epi8(9));
        return _mm_add_epi8(_mm_add_epi8(nibbles, _mm_set1_epi8('0')),
                            _mm_and_si128(above9, _mm_set1_epi8('a' - '9' - 1)));
    };
    for (; size >= 16; size -= 16, bytes += 16, out += 32) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
        const __m128i high = digits(_mm_and_si128(_mm_srli_epi16(block, 4), _mm_set1_epi8(0x0F)));
        const __m128i low = digits(_mm_and_si128(block, _mm_set1_epi8(0x0F)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(high, low));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi8(high, low));
    }
#endif
    for (size_t i = 0; i < size; ++i, out += 2)
        std::memcpy(out, kPairs[bytes[i]].data(), 2);
    return out;
}

// Decodes hex digits (either case) from in to out, thirty-two digits into
// sixteen bytes at a time, as long as a whole block lies before end and all
// of it is digits; returns how many bytes it wrote. The caller reads the
// rest, and finds there whatever ended the digits. Without SSE2, none.
inline size_t decodePairBlocks(const char* in, const char* end, char* out) {
    size_t decoded = 0;
#if defined(__SSE2__)
    // Each byte's value in the low half, and whether it is a digit at all:
    // a range test is an add that moves the range to the bottom of the
    // signed bytes and one compare.
    const auto values = [](__m128i chars, __m128i& digit) {
        const __m128i decimal = _mm_cmplt_epi8(_mm_add_epi8(chars, _mm_set1_epi8(0x80 - '0')),
                                               _mm_set1_epi8(-128 + 10));
        const __m128i lower = _mm_or_si128(chars, _mm_set1_epi8(0x20));
        const __m128i letter =
            _mm_cmplt_epi8(_mm_add_epi8(lower, _mm_set1_epi8(0x80 - 'a')), _mm_set1_epi8(-128 + 6));
        digit = _mm_or_si128(decimal, letter);
        return _mm_or_si128(_mm_and_si128(decimal, _mm_sub_epi8(chars, _mm_set1_epi8('0'))),
                            _mm_and_si128(letter, _mm_sub_epi8(lower, _mm_set1_epi8('a' - 10))));
    };
    // A pair's two values, first digit in the low byte of a 16-bit lane, to
    // the byte they spell.
    const auto pairs = [](__m128i lanes) {
        return _mm_or_si128(_mm_and_si128(_mm_slli_epi16(lanes, 4), _mm_set1_epi16(0x00F0)),
                            _mm_srli_epi16(lanes, 8));
    };
    for (; end - in >= 32; in += 32, decoded += 16) {
        __m128i firstDigits;
        __m128i secondDigits;
        const __m128i first =
            values(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), firstDigits);
        const __m128i second =
            values(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16)), secondDigits);
        if (_mm_movemask_epi8(_mm_and_si128(firstDigits, secondDigits)) != 0xFFFF)
            break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + decoded),
                         _mm_packus_epi16(pairs(first), pairs(second)));
    }
#else
    (void)in;
    (void)end;
    (void)out;
#endif
    return decoded;
}

// Writes c as the escape \xHH, in lower-case hex, at out; returns the
// position after it.
inline char* writeEscape(char* out, unsigned char c) {
    const char escape[4] = {'\\', 'x', kPairs[c][0], kPairs[c][1]};
    std::memcpy(out, escape, 4);
    return out + 4;
}

// Appends c as the escape \xHH, in lower-case hex.
inline void appendEscape(std::string& out, unsigned char c) {
    char escape[4];
    writeEscape(escape, c);
    out.append(escape, 4);
}

} // namespace kx::hex
