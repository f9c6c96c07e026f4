// What makes the configuration `run` runs with: the file and the options
// that add to it or override it. `config --config` reads them alike.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

#include "commands/ControlTokenOptions.h"
#include "commands/WebOptions.h"
#include "runtime/HostConfig.h"
#include "tls/ServerContext.h"

namespace kx::host {

struct RunConfigOptions {
    std::string config;
    ControlTokenOptions controlToken;
    tls::ServerFiles controlTls;
    WebOptions web;
};

// --config (required), --control-token-file, the control port's TLS
// options and the console's options.
void addRunConfigOptions(CLI::App& sub, RunConfigOptions& options);

// The file's configuration with the options applied. Throws ConfigError (or
// std::runtime_error) saying what is wrong.
HostConfig loadRunConfig(const RunConfigOptions& options);

} // namespace kx::host
