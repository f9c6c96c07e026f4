// A web port's TLS options: the pair is given whole or not at all, and its
// files are loaded while the command line is read, so a bad file stops the
// start before anything listens.
#include "tls/WebTlsOptions.h"

#include <stdexcept>

namespace kx::tls {
namespace {

constexpr const char* kCertificateOption = "--web-tls-certificate";
constexpr const char* kKeyOption = "--web-tls-key";

} // namespace

void addWebTlsOptions(CLI::App& app, ServerFiles& files, const std::string& pages) {
    app.add_option(kCertificateOption, files.certificate,
                   "PEM certificate of " + pages + " (with " + kKeyOption +
                       "): HTTPS only; needed for --web beyond loopback");
    app.add_option(kKeyOption, files.key, std::string("PEM private key of ") + kCertificateOption);
}

std::optional<ServerFiles> readWebTlsOptions(const ServerFiles& given) {
    if (given.certificate.empty() != given.key.empty())
        throw std::runtime_error(std::string(kWebTlsOptions) + " go together");
    if (given.certificate.empty())
        return std::nullopt;
    serverContext(given, kCertificateOption, kKeyOption);
    return given;
}

} // namespace kx::tls
