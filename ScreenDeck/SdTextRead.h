// Small readers of untrusted texts that the pad handler takes apart: a tail
// that never starts past the end, and a decimal integer that cannot overflow.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace kx {

// The text after its first count characters; the empty text when it has fewer.
inline const char* textAfter(const char* text, size_t count) {
    return std::strlen(text) >= count ? text + count : "";
}

// Reads like atoi (leading blanks, a sign, digits up to the first non-digit,
// 0 when nothing is readable), but a value beyond int saturates there.
inline int readDecimal(const char* text) {
    long value = std::strtol(text, nullptr, 10); // clamps itself to long on overflow
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

} // namespace kx
