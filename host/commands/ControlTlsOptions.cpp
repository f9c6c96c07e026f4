// Command-line TLS for the control port; the last check before anything
// listens, once the configuration and the command line are both read.
#include "commands/ControlTlsOptions.h"

#include <stdexcept>

#include "control/ControlPort.h"
#include "tls/TlsOptions.h"

namespace kx::host {
namespace {

tls::TlsOptionNames optionNames() { return tls::TlsOptionNames::of("--control"); }

} // namespace

void addControlTlsOptions(CLI::App& sub, tls::ServerFiles& files) {
    tls::addTlsOptions(sub, files, optionNames(), "the control port",
                       "a control port beyond loopback (else [control] tls_certificate and "
                       "tls_key)");
}

void applyControlTlsOptions(const tls::ServerFiles& files, HostConfig& config) {
    try {
        if (std::optional<tls::ServerFiles> given = tls::readTlsOptions(files, optionNames()))
            config.control.tls = std::move(*given);
        if (config.control.listen)
            requireControlTlsBeyondLoopback(*config.control.listen, config.control.tls.has_value(),
                                            "[control] tls_certificate and tls_key (or " +
                                                optionNames().both() + ")");
    } catch (const std::runtime_error& error) {
        throw ConfigError(error.what());
    }
}

} // namespace kx::host
