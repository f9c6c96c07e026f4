/*
 * Registers the option that names the token file and later resolves the token: a named file wins
 * outright, so a failure to read it becomes a ConfigError and the environment is not tried
 * instead.
 */
#include "commands/ControlTokenOptions.h"

#include <cstdlib>
#include <stdexcept>

#include "runtime/HostConfig.h"
#include "webserver/AccessToken.h"

namespace kx::host {

void addControlTokenOption(CLI::App& sub, ControlTokenOptions& options, const std::string& flag) {
    sub.add_option(flag, options.file,
                   std::string("file whose first line is the control port's access token "
                               "(default: $") +
                       kControlTokenVariable + ")")
        ->check(CLI::ExistingFile);
}

std::string controlToken(const ControlTokenOptions& options) {
    if (!options.file.empty()) {
        try {
            return web::readAccessTokenFile(options.file);
        } catch (const std::runtime_error& error) {
            throw ConfigError(error.what());
        }
    }
    const char* token = std::getenv(kControlTokenVariable);
    // getenv gives null for an unset variable, which std::string must not be built from.
    return token == nullptr ? std::string() : std::string(token);
}

} // namespace kx::host
