// The SHA-256 fingerprint of a certificate, as a pin's configuration gives it:
// 32 bytes in lower-case hex separated by colons ("ab:cd:..."), as
// `openssl x509 -fingerprint -sha256` shows it (there in upper case).
#pragma once

#include <string>

#include <openssl/types.h>

namespace kx::tls {

std::string certificateFingerprint(X509* certificate);
// Whether two fingerprints name the same bytes, whatever the case of their hex.
bool sameFingerprint(const std::string& a, const std::string& b);
// The fingerprint of the first certificate of a PEM file; throws
// std::runtime_error when the file holds none.
std::string certificateFileFingerprint(const std::string& path);

} // namespace kx::tls
