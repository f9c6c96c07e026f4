// Comparing the short texts commands repeat (names, styles, settings), on
// paths that compare them every line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace kx {

namespace detail {
// Two words of a text each, its first and its last (overlapping when the
// text is shorter than two), compared: texts of one to two words' size.
template <typename Word> bool sameEnds(const char* p, const char* q, size_t size) {
    Word p0, p1, q0, q1;
    std::memcpy(&p0, p, sizeof(Word));
    std::memcpy(&q0, q, sizeof(Word));
    std::memcpy(&p1, p + size - sizeof(Word), sizeof(Word));
    std::memcpy(&q1, q + size - sizeof(Word), sizeof(Word));
    return ((p0 ^ q0) | (p1 ^ q1)) == 0;
}
} // namespace detail

// Whether the texts are equal. The texts commands repeat are short: up to
// sixteen bytes are compared inline, in at most two overlapping words a side,
// where a call of memcmp costs more than the compare. Reads only the bytes
// of each text.
inline bool sameText(std::string_view a, std::string_view b) {
    const size_t size = a.size();
    if (size != b.size())
        return false;
    const char* p = a.data();
    const char* q = b.data();
    if (size >= 8 && size <= 16)
        return detail::sameEnds<uint64_t>(p, q, size);
    if (size >= 4 && size < 8)
        return detail::sameEnds<uint32_t>(p, q, size);
    if (size < 4) {
        for (size_t i = 0; i < size; ++i)
            if (p[i] != q[i])
                return false;
        return true;
    }
    return std::memcmp(p, q, size) == 0;
}

} // namespace kx
