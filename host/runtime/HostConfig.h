// The configuration of `screendeck-host run`: modules, services, endpoint
// wiring, logging and the control input, read from a TOML file.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "control/ControlPort.h"
#include "net/HostPort.h"
#include "shell/Shell.h"
#include "tls/PeerCheck.h"
#include "tls/ServerContext.h"

namespace kx::host {

class ConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ModuleConfig {
    std::string name;
    std::string library; // empty: lib<name>.so beside the program
};

struct ServiceConfig {
    std::string name;
    std::string module;
    std::string className;
    ServiceOptions options;
};

struct ConnectionConfig {
    EndpointRef from;
    EndpointRef to;
    bool inProcess = false; // attachPeer both ways; otherwise through the shell
};

struct ControlConfig {
    std::optional<EndpointRef> endpoint;        // where control lines go, e.g. sd.Ctrl
    std::vector<std::string> startup;           // command lines run once everything is wired
    std::optional<net::HostPort> listen;        // the control port
    std::string token;                          // a secret: never logged
    std::optional<tls::ServerFiles> tls;        // none: plain TCP, on loopback only
    size_t maxClients = kDefaultControlClients; // control clients served at once
};

// The web console: pages and sockets on one listening socket.
struct WebConfig {
    std::optional<net::HostPort> listen; // none: no web server
    std::string token;                   // a secret: never logged; empty: a random one per run
    std::optional<tls::ServerFiles> tls; // none: plain HTTP, on loopback only
    std::string usersFile;               // operator accounts; empty: the token alone
};

// The audit trail of operator actions (see audit/AuditLog.h).
struct AuditConfig {
    std::string file;              // empty: no trail
    uint64_t maxBytes = 16u << 20; // a file is rotated before it grows past this
};

// A station the pins dial over TLS: its address as AddMonitorInfo gives it,
// and how its certificate is checked.
struct StationTrustConfig {
    net::HostPort address;
    tls::PeerCheck check;
};

struct LogConfig {
    std::string level;          // empty: INFO
    std::string propertiesFile; // empty: console
};

struct HostConfig {
    LogConfig log;
    std::vector<ModuleConfig> modules;
    std::vector<ServiceConfig> services;
    std::vector<ConnectionConfig> connections;
    ControlConfig control;
    WebConfig web;
    AuditConfig audit;
    std::vector<StationTrustConfig> stations;
};

// Reads the file; relative paths in it are taken from the file's directory.
// Throws ConfigError naming the file and what is wrong.
HostConfig loadHostConfig(const std::filesystem::path& file);
// The same for a text, with relative paths taken from baseDir.
HostConfig parseHostConfig(std::string_view text, const std::filesystem::path& baseDir,
                           const std::string& sourceName);

} // namespace kx::host
