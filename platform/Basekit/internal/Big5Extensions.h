// The Big5 codes that complete ICU's cp950 table for text as Big5 systems
// write it (see Big5Extensions.cpp for which rows). Internal to the
// converters: not installed, no public header includes it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace kx {

struct Big5Extension {
    char32_t codePoint;
    uint16_t code; // lead byte in the high eight bits
};

// Every extension, sorted by code point.
std::span<const Big5Extension> big5Extensions();

// The two-byte Big5 code (lead byte in the high eight bits) of a character
// that ICU's cp950 table does not map; nothing for any other character.
std::optional<uint16_t> big5ExtensionCode(char32_t codePoint);

} // namespace kx
