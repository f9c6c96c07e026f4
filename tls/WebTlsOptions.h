// The TLS options of a program's web port, --web-tls-certificate and
// --web-tls-key, as every program that serves pages declares them.
#pragma once

#include "tls/TlsOptions.h"

namespace kx::tls {

inline TlsOptionNames webTlsOptionNames() { return TlsOptionNames::of("--web"); }

// Declares the two options into files; pages names what the port serves
// ("the web console"). HTTPS only when given.
inline void addWebTlsOptions(CLI::App& app, ServerFiles& files, const std::string& pages) {
    addTlsOptions(app, files, webTlsOptionNames(), pages, "--web beyond loopback");
}

// See readTlsOptions.
inline std::optional<ServerFiles> readWebTlsOptions(const ServerFiles& given) {
    return readTlsOptions(given, webTlsOptionNames());
}

} // namespace kx::tls
