// Mapping a request path to a file under a web root, so that no path leaves it.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace kx::web {

// The file under root that path (already stripped of its query) names, or
// null when it names none: a path not starting with '/', holding a malformed
// escape, a NUL, a backslash or a ".." segment after decoding, or one whose
// canonical form (links resolved) lies outside root. "/" and paths ending in
// '/' name the index.html of that folder. Whether the file exists is not
// checked.
std::optional<std::filesystem::path> resolveUnderRoot(const std::filesystem::path& root,
                                                      std::string_view path);

// The Content-Type of a file by its extension ("text/javascript" for .js, so
// browsers run modules); application/octet-stream when unknown.
std::string_view contentTypeFor(const std::filesystem::path& file);

} // namespace kx::web
