// Where a program finds the web folder (pages, scripts, styles) it serves.
#pragma once

#include <filesystem>

namespace kx::web {

// The first folder that holds index.html among: <program dir>/../share/screendeck/web
// (an installed program) and the source tree's web/ (a program run from its
// build folder). Throws std::runtime_error naming the places looked at.
std::filesystem::path locateWebRoot();

} // namespace kx::web
