// Storing a text that is most often the one stored already: commands repeat
// the same names and settings line after line.
#pragma once

#include <string>
#include <string_view>

#include "Basekit/SameText.h"

namespace kx {

// Copies given into stored only when they differ: comparing costs less than
// copying, and stored keeps its buffer either way.
inline void assignChanged(std::string& stored, std::string_view given) {
    if (!sameText(stored, given))
        stored.assign(given);
}

} // namespace kx
