// `screendeck-host tls-init --name NAME --out DIR`: a self-signed certificate
// and key for a listener of this machine, and the fingerprint that the
// machines dialling it pin.
#include <iostream>
#include <stdexcept>

#include "cli/CommandLine.h"
#include "commands/Subcommand.h"
#include "tls/CertificateFingerprint.h"
#include "tls/SelfSignedCertificate.h"

namespace kx::host {
namespace {

// The initial values of out and days double as the defaults shown in the help, through
// capture_default_str.
struct TlsInitOptions {
    std::string name;
    std::string out = ".";
    int days = 825;
};

const SubcommandRegistration tlsInitRegistration{
    "tls-init", "Write a self-signed TLS certificate and key for a host name or address",
    [](CLI::App& sub) -> std::function<int()> {
        // Held by shared_ptr because CLI11 writes into these fields during parsing, after this
        // setup function has returned; the returned callback keeps its own reference and reads
        // them later still.
        auto options = std::make_shared<TlsInitOptions>();
        sub.add_option("--name", options->name,
                       "the host name or IP address the listener is reached by")
            ->required();
        sub.add_option("--out", options->out, "folder to write NAME.crt and NAME.key into")
            ->capture_default_str()
            ->check(CLI::ExistingDirectory);
        // The range includes both ends: 1 and 3650 pass, while 0 and 3651 are refused during
        // parsing, before the callback runs.
        sub.add_option("--days", options->days, "days the certificate is valid")
            ->capture_default_str()
            ->check(CLI::Range(1, 3650));
        sub.footer("Writes DIR/NAME.crt (mode 0644) and DIR/NAME.key (mode 0600); an existing "
                   "file is never overwritten. Prints both paths and the certificate's SHA-256 "
                   "fingerprint, which a host's configuration pins for a station.\n"
                   "Exit codes: 0 written, 1 not written (the reason on standard error), 2 bad "
                   "usage.");
        return [options] {
            try {
                const tls::CertificatePaths paths =
                    tls::writeSelfSignedCertificate(options->name, options->out, options->days);
                // The fingerprint is computed from the certificate file as it lies on disk, so the
                // printed value describes what was really written.
                std::cout << "certificate " << paths.certificate << "\nkey " << paths.key
                          << "\nsha256 " << tls::certificateFileFingerprint(paths.certificate)
                          << '\n';
                return cli::kExitDone;
            } catch (const std::runtime_error& error) {
                // A std::runtime_error, subclasses included, becomes one line on standard error
                // and exit 1; other exception types travel on to the caller.
                std::cerr << "tls-init: " << error.what() << '\n';
                return cli::kExitFailed;
            }
        };
    }};

} // namespace
} // namespace kx::host
