// A password typed by a person: asked for on the terminal without echo (twice
// when it is a new one), or read as one line of standard input when that is
// not a terminal, so that scripts can pipe it. Never from the command line,
// where every local user could read it.
#pragma once

#include <string>

namespace kx::host {

// Throws std::runtime_error when nothing could be read, the two entries
// differ or the password is empty.
std::string readPassword(const std::string& prompt, bool confirm);

} // namespace kx::host
