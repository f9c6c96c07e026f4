// Character classes and byte spellings of the wire format, one definition
// for the composer and the parser so that what one writes plain the other
// reads plain. Internal to the codec: no public header includes this.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "Basekit/AsciiWords.h"

namespace kx::internal {

// Bytes a text carries as they are: printable ASCII but the quote and the
// backslash. Every other byte is escaped.
inline constexpr std::array<bool, 256> kPlainText = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c <= 0x7E; ++c)
        plain[c] = c != '"' && c != '\\';
    return plain;
}();

// The high bit set in each byte of an eight-byte word that a text cannot
// carry as it is: outside printable ASCII, a quote, a backslash. Exact for
// the first such byte in memory, which is all the scanners need.
inline uint64_t notPlainBytes(uint64_t word) {
    return ascii::notPrintableBytes(word) | ascii::bytesEqual(word, '"') |
           ascii::bytesEqual(word, '\\');
}

// The first byte from p on that a text cannot carry as it is, or end. Eight
// bytes are tested at a time: texts are mostly plain.
inline const char* skipPlainText(const char* p, const char* end) {
    for (uint64_t word; end - p >= 8; p += 8) {
        std::memcpy(&word, p, 8);
        if (const uint64_t flags = notPlainBytes(word))
            return p + ascii::bytesBeforeFlag(flags);
    }
    while (p != end && kPlainText[static_cast<unsigned char>(*p)])
        ++p;
    return p;
}

// The scanners below read a line the parser has copied into a buffer of its
// own, with a NUL after the line and kScanPadding readable bytes after that:
// they load whole blocks without testing for the end, and the NUL, which
// neither a plain run nor a command word can hold, stops them there.
inline constexpr size_t kScanPadding = 16;

// skipPlainText within such a buffer.
inline char* skipPlainTextPadded(char* p) {
#if defined(__SSE2__)
    for (;; p += 16)
        if (const unsigned mask = ascii::stopMask16<'"', '\\'>(p))
            return p + std::countr_zero(mask);
#else
    for (uint64_t word;; p += 8) {
        std::memcpy(&word, p, 8);
        if (const uint64_t flags = notPlainBytes(word))
            return p + ascii::bytesBeforeFlag(flags);
    }
#endif
}

// skipPlainTextPadded that also moves the run down to out, which lies before
// p in the same buffer (a text decoded in place after its first escape), and
// moves out past it.
inline char* movePlainTextPadded(char* p, char*& out) {
    char* const stop = skipPlainTextPadded(p);
    std::memmove(out, p, static_cast<size_t>(stop - p));
    out += stop - p;
    return stop;
}

// Bytes of a command word: printable ASCII but the blank, the quote, the hash
// and the backslash, so that the word ends at the first blank and no token
// can be taken for part of it.
constexpr bool isCommandWordByte(unsigned char c) {
    return c >= 0x21 && c <= 0x7E && c != '"' && c != '#' && c != '\\';
}

// The first byte from p on that cannot be in a command word, within a
// buffer laid out for the padded scanners.
inline const char* skipCommandWordPadded(const char* p) {
#if defined(__SSE2__)
    for (;; p += 16)
        if (const unsigned mask = ascii::stopMask16<' ', '"', '#', '\\'>(p))
            return p + std::countr_zero(mask);
#else
    while (isCommandWordByte(static_cast<unsigned char>(*p)))
        ++p;
    return p;
#endif
}

} // namespace kx::internal
