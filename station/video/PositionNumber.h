// The number of a position's name: the station's state and its video read
// position names the same way.
#pragma once

#include <string_view>

namespace kx::station::video {

// 1 to 16 for the positions D1 to D16, 0 for any other name. Inline: every
// command that names a position asks it.
constexpr int positionNumber(std::string_view name) {
    if (name.size() < 2 || name.size() > 3 || name[0] != 'D' || name[1] < '1' || name[1] > '9')
        return 0;
    const int first = name[1] - '0';
    if (name.size() == 2)
        return first;
    if (name[2] < '0' || name[2] > '9')
        return 0;
    const int number = first * 10 + (name[2] - '0');
    return number <= 16 ? number : 0;
}

} // namespace kx::station::video
