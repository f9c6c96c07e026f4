// The web console options `run` and `demo` share.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

#include "runtime/HostConfig.h"
#include "tls/ServerContext.h"

namespace kx::host {

struct WebOptions {
    std::string listen; // HOST:PORT; empty: the configuration's (demo: 127.0.0.1:0)
    std::string tokenFile;
    tls::ServerFiles tls;  // when given: the console speaks only HTTPS
    std::string usersFile; // operator accounts; empty: the configuration's, else none
};

void addWebOptions(CLI::App& sub, WebOptions& options);

// Puts the options into config.web: the address if given, and the token from
// the file, else from SCREENDECK_WEB_TOKEN, else as configured (empty: a
// random one per run), and the TLS files and users file if given. Throws
// ConfigError for an address that does not read, an empty or unreadable token
// file, TLS files or a users file that do not load, or an address beyond
// loopback without TLS and a users file.
void applyWebOptions(const WebOptions& options, HostConfig& config);

} // namespace kx::host
