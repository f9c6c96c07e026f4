// `screendeck-host config`: prints the standard host's configuration, the one
// the demo runs, as a starting point for `run --config`. Its last section is
// [control], so control keys (startup lines, listen) can be appended to it.
#include <iostream>

#include "cli/CommandLine.h"
#include "commands/Subcommand.h"
#include "demo/DemoSetup.h"

namespace kx::host {
namespace {

const SubcommandRegistration configRegistration{
    "config", "Print the standard host's TOML configuration, to start a --config file from",
    [](CLI::App& sub) -> std::function<int()> {
        sub.footer("The module, the headless widget service, the helper and the socket service, "
                   "wired as the demo wires them, and a [control] section for the module's "
                   "control endpoint, last. Exit code 0.");
        return [] {
            std::cout << standardHostToml();
            return cli::kExitDone;
        };
    }};

} // namespace
} // namespace kx::host
