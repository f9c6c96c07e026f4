// Character classes and byte spellings of the wire format, one definition
// for the composer and the parser so that what one writes plain the other
// reads plain. Internal to the codec: no public header includes this.
#pragma once

#include <array>

namespace kx::internal {

// Bytes a text carries as they are: printable ASCII but the quote and the
// backslash. Every other byte is escaped.
inline constexpr std::array<bool, 256> kPlainText = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c <= 0x7E; ++c)
        plain[c] = c != '"' && c != '\\';
    return plain;
}();

// Bytes of a command word: printable ASCII but the blank, the quote, the hash
// and the backslash, so that the word ends at the first blank and no token
// can be taken for part of it.
constexpr bool isCommandWordByte(unsigned char c) {
    return c >= 0x21 && c <= 0x7E && c != '"' && c != '#' && c != '\\';
}

} // namespace kx::internal
