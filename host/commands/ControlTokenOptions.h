// The control port's access token as `run`, `demo` and `control` take it: from
// a file or SCREENDECK_CONTROL_TOKEN, never from the command line, where any
// local user could read it in the process list.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

namespace kx::host {

inline constexpr const char* kControlTokenVariable = "SCREENDECK_CONTROL_TOKEN";

struct ControlTokenOptions {
    std::string file;
};

// Adds the option that names the token file, as `flag` ("--token-file").
void addControlTokenOption(CLI::App& sub, ControlTokenOptions& options, const std::string& flag);

// The first line of the file when one is given (ConfigError when it cannot
// be read or is empty), else the variable's value; empty when neither.
std::string controlToken(const ControlTokenOptions& options);

} // namespace kx::host
