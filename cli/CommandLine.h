// What every program's command line shares: --version from the project's one
// version, the exit codes, and CLI11's own errors mapped onto them.
#pragma once

#include <functional>
#include <optional>

#include <CLI/CLI.hpp>

namespace kx::cli {

enum ExitCode : int {
    kExitDone = 0,   // done (also after --help and --version)
    kExitFailed = 1, // failed at run time
    kExitUsage = 2,  // bad usage or configuration
};

// Adds --version, and the exit codes after the footer app has (call it once
// the footer is set). Subcommands added before this get the exit codes too.
void addProgramBasics(CLI::App& app);

// Runs a program's body: an exception that reaches it is reported on
// standard error, after the program's name, and ends with exit code 1.
int runProgram(const char* name, const std::function<int()>& body);

// Parses the command line. Nothing when the program should go on; else the
// code to exit with: 0 after --help or --version, 2 for any error CLI11
// finds (its message is printed first).
std::optional<int> parseCommandLine(CLI::App& app, int argc, char** argv);

} // namespace kx::cli
