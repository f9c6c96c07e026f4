/*
 * Declares the options that shape a run's configuration, then builds it: the file is loaded first,
 * and the web, control TLS and token options are laid over it in turn.
 */
#include "commands/RunConfigOptions.h"

#include "commands/ControlTlsOptions.h"

namespace kx::host {

void addRunConfigOptions(CLI::App& sub, RunConfigOptions& options) {
    sub.add_option("--config", options.config, "TOML configuration file")
        ->required()
        ->check(CLI::ExistingFile);
    addControlTokenOption(sub, options.controlToken, "--control-token-file");
    addControlTlsOptions(sub, options.controlTls);
    addWebOptions(sub, options.web);
}

HostConfig loadRunConfig(const RunConfigOptions& options) {
    HostConfig config = loadHostConfig(options.config);
    applyWebOptions(options.web, config);
    applyControlTlsOptions(options.controlTls, config);
    // An empty token leaves the one from the file standing.
    if (std::string token = controlToken(options.controlToken); !token.empty())
        config.control.token = std::move(token);
    return config;
}

} // namespace kx::host
