// The optional white space around the parts of an HTTP header's value
// (spaces and tabs), which every reader of a header drops.
#pragma once

#include <string_view>

namespace kx::web {

inline std::string_view trimmedHeaderText(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

} // namespace kx::web
