// Request paths to files under the web root, and their content types.
#include "webserver/StaticFiles.h"

#include <algorithm>
#include <array>
#include <string>
#include <system_error>
#include <utility>

#include "webserver/AccessToken.h"

namespace kx::web {

// Turns a request path into a file path that stays under the web root, and picks a content type by
// extension. The path is decoded first, then rebuilt segment by segment, and at last compared with
// the root once links are resolved.
std::optional<std::filesystem::path> resolveUnderRoot(const std::filesystem::path& root,
                                                      std::string_view path) {
    if (path.empty() || path.front() != '/')
        return std::nullopt;
    std::string decoded;
    // Decoding precedes the checks, so "%2e%2e" is caught as ".." and an encoded slash separates
    // segments like a plain one.
    if (!percentDecode(path, decoded))
        return std::nullopt;
    if (decoded.find('\0') != std::string::npos || decoded.find('\\') != std::string::npos)
        return std::nullopt;
    std::filesystem::path relative;
    size_t start = 1;
    while (start <= decoded.size()) {
        const size_t slash = decoded.find('/', start);
        const std::string segment =
            decoded.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (segment == "..")
            return std::nullopt;
        // Empty and "." segments add nothing: "//a/./b" becomes a/b.
        if (!segment.empty() && segment != ".")
            relative /= segment;
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    // The loop drops the empty last segment, so the trailing slash is looked up in decoded:
    // "/docs/" becomes docs/index.html.
    if (decoded.back() == '/')
        relative /= "index.html";

    // Links inside the root may still point out of it: compare canonical forms.
    std::error_code error;
    // The weak form accepts a path whose last parts do not exist, so a missing file is no error
    // here.
    const auto canonicalRoot = std::filesystem::weakly_canonical(root, error);
    if (error)
        return std::nullopt;
    const auto file = std::filesystem::weakly_canonical(canonicalRoot / relative, error);
    if (error)
        return std::nullopt;
    // Compares whole path components, not characters: with root /srv/www, the file /srv/www2/a
    // differs at the second component and is refused.
    const auto [rootEnd, fileAt] =
        std::mismatch(canonicalRoot.begin(), canonicalRoot.end(), file.begin(), file.end());
    if (rootEnd != canonicalRoot.end() || file == canonicalRoot)
        return std::nullopt;
    return file;
}

std::string_view contentTypeFor(const std::filesystem::path& file) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kTypes{{
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".ico", "image/x-icon"},
        {".txt", "text/plain; charset=utf-8"},
    }};
    const std::string extension = file.extension().string();
    // The comparison is case-sensitive, so ".JS" falls through to the default type.
    for (const auto& [ext, type] : kTypes)
        if (extension == ext)
            return type;
    return "application/octet-stream";
}

} // namespace kx::web
