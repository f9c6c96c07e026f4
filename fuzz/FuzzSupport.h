// Helpers shared by the fuzz targets: reading values out of the fuzz input,
// touching what a decoder hands out (so that the sanitizers see a bad
// pointer or a short buffer), and stopping on a fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace kx::fuzz {

// A fault of the code under test: print it and stop, so that libFuzzer keeps
// the input.
[[noreturn]] inline void fault(const char* what, const char* detail = "") {
    std::fprintf(stderr, "FUZZ FAULT: %s %s\n", what, detail);
    std::abort();
}

inline volatile unsigned sink;

// Reads every byte of a NUL-terminated text.
inline void touch(const char* text) {
    if (text == nullptr)
        return;
    unsigned sum = 0;
    for (const char* p = text; *p; ++p)
        sum += static_cast<unsigned char>(*p);
    sink = sum;
}

// Reads length bytes.
inline void touchBytes(const char* data, long length) {
    unsigned sum = 0;
    for (long i = 0; i < length; ++i)
        sum += static_cast<unsigned char>(data[i]);
    sink = sum;
}

// Reads count texts of a list.
inline void touchList(int count, const char* const* items) {
    for (int i = 0; i < count; ++i)
        touch(items[i]);
}

// The input split at LF (the LF dropped).
inline std::vector<std::string_view> splitLines(const uint8_t* data, size_t size) {
    std::vector<std::string_view> lines;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (!rest.empty()) {
        const size_t lf = rest.find('\n');
        lines.push_back(rest.substr(0, lf));
        if (lf == std::string_view::npos)
            break;
        rest.remove_prefix(lf + 1);
    }
    return lines;
}

} // namespace kx::fuzz
