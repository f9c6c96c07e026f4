// Finding the web folder from the program's own location.
#include "webserver/WebRoot.h"

#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace kx::web {

// Builds a short list of candidate folders, the installed one first, and returns the earliest that
// holds a regular index.html. A program at /opt/x/bin/app yields /opt/x/share/screendeck/web; if
// the /proc link cannot be read, just the folder compiled in is tried.
std::filesystem::path locateWebRoot() {
    std::vector<std::filesystem::path> candidates;
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error)
        candidates.push_back(program.parent_path().parent_path() / "share" / "screendeck" / "web");
    candidates.emplace_back(SD_SOURCE_WEB_ROOT);
    std::string tried;
    for (const auto& folder : candidates) {
        if (std::filesystem::is_regular_file(folder / "index.html", error))
            return folder;
        tried += (tried.empty() ? "" : ", ") + folder.string();
    }
    throw std::runtime_error("no web folder found (looked in " + tried + ")");
}

} // namespace kx::web
