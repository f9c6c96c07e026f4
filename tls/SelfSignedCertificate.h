// A self-signed certificate and its key for one host name or IP address, as
// `screendeck-host tls-init` writes them: an EC P-256 key, the name as the
// subject and as its one subjectAltName (DNS or IP), valid for serving TLS.
#pragma once

#include <string>

namespace kx::tls {

struct CertificatePaths {
    std::string certificate; // DIR/NAME.crt, PEM, mode 0644
    std::string key;         // DIR/NAME.key, PEM, mode 0600 from its creation
};

// Writes both files into dir, which must exist. Refuses, leaving what is
// there, when either file exists already or name is not a host name or IP
// address. Throws std::runtime_error with the reason.
CertificatePaths writeSelfSignedCertificate(const std::string& name, const std::string& dir,
                                            int validDays);

} // namespace kx::tls
