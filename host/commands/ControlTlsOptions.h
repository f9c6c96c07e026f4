// The TLS options of the control port `run` serves, --control-tls-certificate
// and --control-tls-key, over the configuration's [control] tls_certificate
// and tls_key.
#pragma once

#include <CLI/CLI.hpp>

#include "runtime/HostConfig.h"
#include "tls/ServerContext.h"

namespace kx::host {

void addControlTlsOptions(CLI::App& sub, tls::ServerFiles& files);

// Puts the files, if given, into config.control. Throws ConfigError for one
// given without the other, files that do not load, or a control port beyond
// loopback that has no TLS either way.
void applyControlTlsOptions(const tls::ServerFiles& files, HostConfig& config);

} // namespace kx::host
