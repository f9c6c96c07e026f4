// The TLS options of a program's web port, --web-tls-certificate and
// --web-tls-key: declared and checked alike by every program that serves
// pages.
#pragma once

#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "tls/ServerContext.h"

namespace kx::tls {

// Both options, as a message names them that tells how to give the port TLS.
inline constexpr const char* kWebTlsOptions = "--web-tls-certificate and --web-tls-key";

// Declares the two options into files; pages names what the port serves
// ("the web console").
void addWebTlsOptions(CLI::App& app, ServerFiles& files, const std::string& pages);

// None when neither option was given, else both files, loaded once to check
// them. Throws std::runtime_error naming the option at fault: one given
// without the other, or a file that does not load (see serverContext).
std::optional<ServerFiles> readWebTlsOptions(const ServerFiles& given);

} // namespace kx::tls
