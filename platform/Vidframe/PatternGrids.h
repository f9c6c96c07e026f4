// The layouts a video box knows: each pattern type and its grid of x columns
// by y rows, positions D1, D2, ... filled row by row. The one table: the
// module's layout buttons and the walls' grids both read it.
#pragma once

#include <string_view>

namespace kx {

struct PatternGrid {
    std::string_view patternType;
    int x;
    int y;
};

inline constexpr PatternGrid kPatternGrids[] = {
    {"1x1", 1, 1}, {"2x2", 2, 2}, {"3x3", 3, 3}, {"4x4", 4, 4},
    {"3x2", 3, 2}, {"4x3", 4, 3}, {"5x3", 5, 3},
};

// Null for a type without a grid.
constexpr const PatternGrid* findPatternGrid(std::string_view patternType) {
    for (const PatternGrid& grid : kPatternGrids)
        if (grid.patternType == patternType)
            return &grid;
    return nullptr;
}

} // namespace kx
