// Comparison of secrets that takes the same time wherever they differ.
#pragma once

#include <string_view>

namespace kx::net {

// True when given equals expected. The time depends only on the lengths, not
// on where the texts differ, so a peer cannot find a token byte by byte.
bool constantTimeEquals(std::string_view given, std::string_view expected);

} // namespace kx::net
