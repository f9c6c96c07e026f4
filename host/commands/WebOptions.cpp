// Command-line options of the web console. The token never comes from the
// command line: other users of the machine can read it there.
#include "commands/WebOptions.h"

#include <cstdlib>
#include <stdexcept>

#include "accounts/UsersFile.h"
#include "tls/WebTlsOptions.h"
#include "webserver/AccessToken.h"
#include "webserver/WebServer.h"

namespace kx::host {

namespace {
constexpr const char* kTokenVariable = "SCREENDECK_WEB_TOKEN";
}

void addWebOptions(CLI::App& sub, WebOptions& options) {
    sub.add_option("--web", options.listen,
                   "address of the web console, HOST:PORT (port 0: any free one); loopback "
                   "unless you mean otherwise");
    sub.add_option("--web-token-file", options.tokenFile,
                   "file whose first line is the console's access token (default: "
                   "$SCREENDECK_WEB_TOKEN, else a random one per run)")
        ->check(CLI::ExistingFile);
    tls::addWebTlsOptions(sub, options.tls, "the web console");
    sub.add_option("--web-users", options.usersFile,
                   "users file of operator accounts (see `user add`): pages then need a login, "
                   "and each person has the rights of their account; needed, with TLS, to "
                   "listen beyond loopback");
}

void applyWebOptions(const WebOptions& options, HostConfig& config) {
    if (!options.listen.empty()) {
        // An address that does not parse leaves listen empty, which is the test for the error.
        // Without --web the configured address is kept.
        config.web.listen = net::parseHostPort(options.listen);
        if (!config.web.listen)
            throw ConfigError("--web must be HOST:PORT, not " + options.listen);
    }
    // A token file wins, and the environment variable is then not consulted. A variable that is
    // set but empty counts as unset, so the token already in config stays.
    if (!options.tokenFile.empty()) {
        try {
            config.web.token = web::readAccessTokenFile(options.tokenFile);
        } catch (const std::runtime_error& error) {
            throw ConfigError(error.what());
        }
    } else if (const char* token = std::getenv(kTokenVariable); token != nullptr && *token) {
        config.web.token = token;
    }
    // Failures to read TLS or users files, and a refused address, arrive as std::runtime_error and
    // leave as ConfigError with the same text.
    try {
        if (std::optional<tls::ServerFiles> files = tls::readWebTlsOptions(options.tls))
            config.web.tls = std::move(*files);
        if (!options.usersFile.empty()) {
            // Loaded just to fail now if the file is missing or bad; the result is dropped, and
            // config keeps the path.
            accounts::UsersFile::loadExisting(options.usersFile);
            config.web.usersFile = options.usersFile;
        }
        // Comes last because it judges the merged result: an address from --web may be paired with
        // TLS files or a users file from the configuration. With no address there is nothing to
        // check.
        if (config.web.listen)
            web::requireTlsBeyondLoopback(*config.web.listen, config.web.tls.has_value(),
                                          tls::webTlsOptionNames().both(),
                                          !config.web.usersFile.empty(), "--web-users");
    } catch (const std::runtime_error& error) {
        throw ConfigError(error.what());
    }
}

} // namespace kx::host
