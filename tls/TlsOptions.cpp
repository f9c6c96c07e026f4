// A listener's TLS options: the pair is given whole or not at all, and its
// files are loaded while the command line is read, so a bad file stops the
// start before anything listens.
#include "tls/TlsOptions.h"

#include <stdexcept>

namespace kx::tls {

TlsOptionNames TlsOptionNames::of(const std::string& prefix) {
    return {prefix + "-tls-certificate", prefix + "-tls-key"};
}

void addTlsOptions(CLI::App& app, ServerFiles& files, const TlsOptionNames& names,
                   const std::string& what, const std::string& neededFor) {
    app.add_option(names.certificate, files.certificate,
                   "PEM certificate of " + what + " (with " + names.key +
                       "): TLS only; needed for " + neededFor);
    app.add_option(names.key, files.key, "PEM private key of " + names.certificate);
}

std::optional<ServerFiles> readTlsOptions(const ServerFiles& given, const TlsOptionNames& names) {
    if (given.certificate.empty() != given.key.empty())
        throw std::runtime_error(names.both() + " go together");
    if (given.certificate.empty())
        return std::nullopt;
    serverContext(given, names.certificate, names.key);
    return given;
}

} // namespace kx::tls
