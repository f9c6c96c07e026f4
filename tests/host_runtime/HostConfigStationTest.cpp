// The [[station]] entries of the host configuration: an address with a CA
// file (relative to the configuration's folder, and it must load) or a
// pinned fingerprint, exactly one of the two, each address once.
#include "runtime/HostConfig.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "tls/CertificateFingerprint.h"
#include "tls/SelfSignedCertificate.h"

namespace kx::host {
namespace {

// Parses station entries against real certificate files in a scratch folder, which is passed as
// the configuration's folder. One configuration with both ways of checking a station is read in
// full; then a table of faulty ones must each throw ConfigError. Only the type of that error is
// checked, so a row should be wrong in a single way, or it could pass for another reason.
TEST(HostConfigStation, ReadsACaOrAFingerprintPerAddress) {
    // The process id keeps test runs at the same time out of each other's files.
    const auto dir = std::filesystem::temp_directory_path() /
                     ("sd-station-config-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const tls::CertificatePaths pair =
        tls::writeSelfSignedCertificate("wall1.site.example", dir.string(), 2);
    const std::string fingerprint = tls::certificateFileFingerprint(pair.certificate);

    // The brackets around ::1 only part the address from the port and are gone from the host. The
    // fingerprint is kept without its sha256 prefix.
    const HostConfig config = parseHostConfig("[[station]]\n"
                                              "address = \"wall1.site.example:7100\"\n"
                                              "ca = \"wall1.site.example.crt\"\n"
                                              "[[station]]\n"
                                              "address = \"[::1]:7101\"\n"
                                              "fingerprint = \"sha256 " +
                                                  fingerprint + "\"\n",
                                              dir, "t");
    ASSERT_EQ(config.stations.size(), 2u);
    EXPECT_EQ(config.stations[0].address.host, "wall1.site.example");
    EXPECT_EQ(config.stations[0].address.port, 7100);
    EXPECT_EQ(config.stations[0].check.caFile, pair.certificate);
    EXPECT_EQ(config.stations[1].address.host, "::1");
    EXPECT_EQ(config.stations[1].check.fingerprint, fingerprint);

    // Added to rows about other faults, so that a missing pin is not what refuses them.
    const std::string pinnedLine = "fingerprint = \"sha256:" + fingerprint + "\"\n";
    // The CA named in the "both" row exists and loads, so the pairing is what is refused. A
    // SHA-256 fingerprint has 32 bytes where ab:cd has two, and WALL1 repeats wall1 because host
    // names ignore case.
    const struct {
        std::string text;
        const char* why;
    } refusals[] = {
        {"[[station]]\n" + pinnedLine, "no address"},
        {"[[station]]\naddress = \"wall1\"\n" + pinnedLine, "an address without a port"},
        {"[[station]]\naddress = \"wall1:0\"\n" + pinnedLine, "port 0"},
        {"[[station]]\naddress = \"wall1:7100\"\n", "neither CA nor fingerprint"},
        {"[[station]]\naddress = \"wall1:7100\"\nca = \"wall1.site.example.crt\"\n" + pinnedLine,
         "both"},
        {"[[station]]\naddress = \"wall1:7100\"\nca = \"missing.crt\"\n", "a missing CA file"},
        {"[[station]]\naddress = \"wall1:7100\"\nfingerprint = \"ab:cd\"\n", "a short fingerprint"},
        {"[[station]]\naddress = \"wall1:7100\"\n" + pinnedLine + "token = \"x\"\n",
         "an unknown key"},
        {"[[station]]\naddress = \"wall1:7100\"\n" + pinnedLine +
             "[[station]]\naddress = \"WALL1:7100\"\n" + pinnedLine,
         "an address twice"},
        {"station = 1\n", "not an array of tables"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.why);
        EXPECT_THROW(parseHostConfig(r.text, dir, "t"), ConfigError);
    }
    // Only now, as the rows above still resolve files in this folder.
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace kx::host
