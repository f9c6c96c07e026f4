// Character classes and byte spellings of the wire format, one definition
// for the composer and the parser so that what one writes plain the other
// reads plain. Internal to the codec: no public header includes this.
//
// The composer scans the caller's bytes as it copies them, never past their
// end, rather than scanning its copy: a block loaded over bytes stored a
// moment before in pieces waits until the stores have reached the cache,
// which costs more than the scan.
#pragma once

#include <bit>
#include <cstddef>
#include <cstring>

#include "Basekit/AsciiWords.h"

namespace kx::internal {

// Bytes a text carries as they are: printable ASCII but the quote and the
// backslash. Every other byte is escaped.
constexpr bool isPlainTextByte(unsigned char c) { return ascii::isPlainByte<'"', '\\'>(c); }

// The first byte from p on that a text cannot carry as it is, or end,
// copying the plain bytes before it to out (it may write up to end - p bytes
// there).
inline const char* copyPlainText(char* out, const char* p, const char* end) {
    return ascii::copyToStop<'"', '\\'>(out, p, end);
}

// Bytes of a command word: printable ASCII but the blank, the quote, the hash
// and the backslash, so that the word ends at the first blank and no token
// can be taken for part of it. The first byte from p on that cannot be in
// one, or end.
inline const char* findCommandWordStop(const char* p, const char* end) {
    return ascii::findStop<' ', '"', '#', '\\'>(p, end);
}

// findCommandWordStop that copies the bytes before the stop to out (and may
// write up to end - p bytes there).
inline const char* copyCommandWord(char* out, const char* p, const char* end) {
    return ascii::copyToStop<' ', '"', '#', '\\'>(out, p, end);
}

// The parser scans a copy of the line in a buffer of its own, with a NUL
// after the line and kScanPadding readable bytes after that: its scanners
// load whole blocks without testing for the end, and the NUL, which neither
// a plain run nor a command word can hold, stops them there. The copy is
// written in large blocks, which a load within one of them takes its bytes
// from at once.
inline constexpr size_t kScanPadding = 16;

// findTextStop within such a buffer.
inline char* skipPlainTextPadded(char* p) {
#if defined(__SSE2__)
    for (;; p += 16)
        if (const unsigned mask = ascii::stopMask16<'"', '\\'>(p))
            return p + std::countr_zero(mask);
#else
    while (isPlainTextByte(static_cast<unsigned char>(*p)))
        ++p;
    return p;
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

// findCommandWordStop within such a buffer.
inline const char* skipCommandWordPadded(const char* p) {
#if defined(__SSE2__)
    for (;; p += 16)
        if (const unsigned mask = ascii::stopMask16<' ', '"', '#', '\\'>(p))
            return p + std::countr_zero(mask);
#else
    while (ascii::isPlainByte<' ', '"', '#', '\\'>(static_cast<unsigned char>(*p)))
        ++p;
    return p;
#endif
}

} // namespace kx::internal
