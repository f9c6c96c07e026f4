// A certificate and key for 127.0.0.1 as `screendeck-host tls-init` makes
// them, for the tests of TLS between the real programs.
#pragma once

#include <filesystem>
#include <string>

namespace kx::systemtest {

struct TlsPair {
    std::string certificate;
    std::string key;
    std::string fingerprint; // as tls-init printed it: "sha256 ab:cd:..."
};

// Makes the pair in dir (which exists); the test fails when tls-init does.
TlsPair makeTlsPair(const std::filesystem::path& dir);

} // namespace kx::systemtest
