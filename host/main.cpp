// screendeck-host: the command-shell runtime that loads service modules, and
// its scenario harness. Each mode is a subcommand registered by its own file.
#include <algorithm>
#include <iostream>
#include <map>
#include <optional>

#include <log4cplus/initializer.h>

#include "cli/CommandLine.h"
#include "commands/Subcommand.h"

namespace kx::host {

// Builds one command line out of the subcommands in a shared registry and runs the one the user
// picked. The registry is a function-local static, so it exists from its first use, even when
// another source file's static initialiser makes that call. Each subcommand's setup must run
// before parsing, because parsing needs its options declared.
std::vector<SubcommandInfo>& subcommandRegistry() {
    static std::vector<SubcommandInfo> registry;
    return registry;
}

} // namespace kx::host

namespace {

int runHost(int argc, char** argv) {
    CLI::App app{"screendeck-host: runs ScreenDeck pads against monitor stations",
                 "screendeck-host"};
    app.require_subcommand(1);

    auto& registry = kx::host::subcommandRegistry();
    std::sort(registry.begin(), registry.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    std::map<CLI::App*, std::function<int()>> runners;
    for (auto& info : registry) {
        CLI::App* sub = app.add_subcommand(info.name, info.description);
        runners[sub] = info.setup(*sub);
    }

    kx::cli::addProgramBasics(app);
    // A value here is the exit code of a run that ends before its subcommand starts.
    if (const std::optional<int> exit = kx::cli::parseCommandLine(app, argc, argv))
        return *exit;
    for (auto& [sub, run] : runners)
        if (sub->parsed())
            return run();
    return kx::cli::kExitUsage;
}

} // namespace

int main(int argc, char** argv) {
    log4cplus::Initializer logging;
    return kx::cli::runProgram("screendeck-host", [&] { return runHost(argc, argv); });
}
