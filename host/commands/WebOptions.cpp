// Command-line options of the web console. The token never comes from the
// command line: other users of the machine can read it there.
#include "commands/WebOptions.h"

#include <cstdlib>
#include <stdexcept>

#include "accounts/UsersFile.h"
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
    sub.add_option("--web-tls-certificate", options.tlsCertificate,
                   "PEM certificate of the web console (with --web-tls-key): HTTPS only; "
                   "needed to listen beyond loopback");
    sub.add_option("--web-tls-key", options.tlsKey, "PEM private key of --web-tls-certificate");
    sub.add_option("--web-users", options.usersFile,
                   "users file of operator accounts (see `user add`): pages then need a login, "
                   "and each person has the rights of their account; needed, with TLS, to "
                   "listen beyond loopback");
}

void applyWebOptions(const WebOptions& options, HostConfig& config) {
    if (!options.listen.empty()) {
        config.web.listen = net::parseHostPort(options.listen);
        if (!config.web.listen)
            throw ConfigError("--web must be HOST:PORT, not " + options.listen);
    }
    if (!options.tokenFile.empty()) {
        try {
            config.web.token = web::readAccessTokenFile(options.tokenFile);
        } catch (const std::runtime_error& error) {
            throw ConfigError(error.what());
        }
    } else if (const char* token = std::getenv(kTokenVariable); token != nullptr && *token) {
        config.web.token = token;
    }
    try {
        if (options.tlsCertificate.empty() != options.tlsKey.empty())
            throw ConfigError("--web-tls-certificate and --web-tls-key go together");
        if (!options.tlsCertificate.empty()) {
            config.web.tls = tls::ServerFiles{options.tlsCertificate, options.tlsKey};
            tls::serverContext(*config.web.tls, "--web-tls-certificate", "--web-tls-key");
        }
        if (!options.usersFile.empty()) {
            accounts::UsersFile::loadExisting(options.usersFile);
            config.web.usersFile = options.usersFile;
        }
        if (config.web.listen)
            web::requireTlsBeyondLoopback(*config.web.listen, config.web.tls.has_value(),
                                          "--web-tls-certificate and --web-tls-key",
                                          !config.web.usersFile.empty(), "--web-users");
    } catch (const std::runtime_error& error) {
        throw ConfigError(error.what());
    }
}

} // namespace kx::host
