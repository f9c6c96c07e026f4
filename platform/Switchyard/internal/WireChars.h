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

// skipPlainText that also copies the run to out and moves out past it. Up to
// sixteen bytes are written at out while sixteen remain at p, so out must lag
// p by at least what it has to spare after the run.
inline const char* copyPlainText(const char* p, const char* end, char*& out) {
#if defined(__SSE2__)
    for (; end - p >= 16; p += 16, out += 16) {
        std::memcpy(out, p, 16);
        if (const unsigned mask = ascii::stopMask16<'"', '\\'>(p)) {
            const auto plain = static_cast<size_t>(std::countr_zero(mask));
            out += plain;
            return p + plain;
        }
    }
#endif
    for (uint64_t word; end - p >= 8; p += 8, out += 8) {
        std::memcpy(&word, p, 8);
        std::memcpy(out, &word, 8);
        if (const uint64_t flags = notPlainBytes(word)) {
            const size_t plain = ascii::bytesBeforeFlag(flags);
            out += plain;
            return p + plain;
        }
    }
    while (p != end && kPlainText[static_cast<unsigned char>(*p)])
        *out++ = *p++;
    return p;
}

// Bytes of a command word: printable ASCII but the blank, the quote, the hash
// and the backslash, so that the word ends at the first blank and no token
// can be taken for part of it.
constexpr bool isCommandWordByte(unsigned char c) {
    return c >= 0x21 && c <= 0x7E && c != '"' && c != '#' && c != '\\';
}

// The first byte from p on that cannot be in a command word, or end.
inline const char* skipCommandWord(const char* p, const char* end) {
#if defined(__SSE2__)
    for (; end - p >= 16; p += 16)
        if (const unsigned mask = ascii::stopMask16<' ', '"', '#', '\\'>(p))
            return p + std::countr_zero(mask);
#endif
    while (p != end && isCommandWordByte(static_cast<unsigned char>(*p)))
        ++p;
    return p;
}

} // namespace kx::internal
