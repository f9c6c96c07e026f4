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
// carry as it is: below 0x20, above 0x7E (0x7F and every byte with the high
// bit), a quote, a backslash. Exact for the first such byte in memory, which
// is all the scanners need; a borrow or carry may flag bytes after it.
inline uint64_t notPlainBytes(uint64_t word) {
    constexpr uint64_t kOnes = 0x0101010101010101u;
    constexpr uint64_t kHighs = 0x8080808080808080u;
    auto hasZero = [](uint64_t v) { return (v - kOnes) & ~v & kHighs; };
    const uint64_t below = (word - kOnes * 0x20) & ~word;
    const uint64_t above = (word + kOnes * (127 - 0x7E)) | word;
    const uint64_t special = hasZero(word ^ (kOnes * '"')) | hasZero(word ^ (kOnes * '\\'));
    return ((below | above) & kHighs) | special;
}

// How many bytes of the word, in memory order, come before the first one
// notPlainBytes flags (not zero).
inline size_t plainPrefix(uint64_t flags) {
    if constexpr (std::endian::native == std::endian::little)
        return static_cast<size_t>(std::countr_zero(flags)) / 8;
    else
        return static_cast<size_t>(std::countl_zero(flags)) / 8;
}

// The first byte from p on that a text cannot carry as it is, or end. Eight
// bytes are tested at a time: texts are mostly plain.
inline const char* skipPlainText(const char* p, const char* end) {
    for (uint64_t word; end - p >= 8; p += 8) {
        std::memcpy(&word, p, 8);
        if (const uint64_t flags = notPlainBytes(word))
            return p + plainPrefix(flags);
    }
    while (p != end && kPlainText[static_cast<unsigned char>(*p)])
        ++p;
    return p;
}

// skipPlainText that also copies the run to out and moves out past it. Up to
// eight bytes are written at out while eight remain at p, so out must lag p
// by at least what it has to spare after the run.
inline const char* copyPlainText(const char* p, const char* end, char*& out) {
    for (uint64_t word; end - p >= 8; p += 8, out += 8) {
        std::memcpy(&word, p, 8);
        std::memcpy(out, &word, 8);
        if (const uint64_t flags = notPlainBytes(word)) {
            const size_t plain = plainPrefix(flags);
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

} // namespace kx::internal
