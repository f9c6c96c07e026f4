// Self-registering subcommands of screendeck-host: each mode of the program
// (script, run, demo, drop) lives in its own file and registers itself here.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace kx::host {

// setup adds the subcommand's options to sub and returns the function that
// runs it (its result is the exit code).
using SubcommandSetup = std::function<std::function<int()>(CLI::App& sub)>;

struct SubcommandInfo {
    std::string name;
    std::string description;
    SubcommandSetup setup;
};

std::vector<SubcommandInfo>& subcommandRegistry();

struct SubcommandRegistration {
    SubcommandRegistration(std::string name, std::string description, SubcommandSetup setup) {
        subcommandRegistry().push_back({std::move(name), std::move(description), std::move(setup)});
    }
};

} // namespace kx::host
