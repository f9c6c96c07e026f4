// Hex digits of bytes, one definition for the whole code base: the wire
// format's byte strings and \xHH escapes, the escaping of peer text in log
// lines and of control characters in the harness's output.
#pragma once

#include <array>
#include <cstring>
#include <string>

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
