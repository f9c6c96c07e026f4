// `screendeck-host config`: prints the standard host's configuration, the one
// the demo runs, as a starting point for `run --config`; its last section is
// [control], so control keys (startup lines, listen) can be appended to it.
// With --config (and run's other options) it prints instead the
// configuration `run` would run with, every key as in effect.
#include <iostream>
#include <memory>

#include "cli/CommandLine.h"
#include "commands/RunConfigOptions.h"
#include "commands/Subcommand.h"
#include "demo/DemoSetup.h"
#include "runtime/HostConfigToml.h"

namespace kx::host {
namespace {

int printConfig(const RunConfigOptions& options) {
    if (options.config.empty()) {
        std::cout << standardHostToml();
        return cli::kExitDone;
    }
    try {
        std::cout << hostConfigToml(loadRunConfig(options));
    } catch (const std::exception& e) {
        std::cerr << "screendeck-host config: " << e.what() << "\n";
        return cli::kExitUsage;
    }
    return cli::kExitDone;
}

const SubcommandRegistration configRegistration{
    "config", "Print the standard host's TOML configuration, or the one `run` would run with",
    [](CLI::App& sub) -> std::function<int()> {
        auto options = std::make_shared<RunConfigOptions>();
        addRunConfigOptions(sub, *options);
        sub.get_option("--config")->required(false);
        sub.footer("Without --config: the module, the headless widget service, the helper and "
                   "the socket service, wired as the demo wires them, and a [control] section "
                   "for the module's control endpoint, last. With --config and run's options: "
                   "the configuration run would run with, every section and key as in effect "
                   "(defaults filled in, paths resolved); tokens are never printed, a comment "
                   "says whether one is set. Exit code 0, or 2 for a configuration run would "
                   "refuse.");
        return [options] { return printConfig(*options); };
    }};

} // namespace
} // namespace kx::host
