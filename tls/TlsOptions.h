// The TLS options of one listener, PREFIX-tls-certificate and PREFIX-tls-key
// (--web-tls-certificate, --control-tls-certificate, ...): declared and
// checked alike for every listener that can speak TLS.
#pragma once

#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "tls/ServerContext.h"

namespace kx::tls {

// The names of one listener's pair of options.
struct TlsOptionNames {
    std::string certificate; // e.g. "--web-tls-certificate"
    std::string key;         // e.g. "--web-tls-key"

    // For the options of prefix ("--web").
    static TlsOptionNames of(const std::string& prefix);
    // Both, as a message names them that tells how to give the port TLS.
    std::string both() const { return certificate + " and " + key; }
};

// Declares the two options into files; what names the listener ("the web
// console"), neededFor when TLS is needed ("--web beyond loopback").
void addTlsOptions(CLI::App& app, ServerFiles& files, const TlsOptionNames& names,
                   const std::string& what, const std::string& neededFor);

// None when neither option was given, else both files, loaded once to check
// them. Throws std::runtime_error naming the option at fault: one given
// without the other, or a file that does not load (see serverContext).
std::optional<ServerFiles> readTlsOptions(const ServerFiles& given, const TlsOptionNames& names);

} // namespace kx::tls
