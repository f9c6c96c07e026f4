// The [web] section of the host configuration: an address that must read,
// a token only from a file, TLS files that load (relative to the
// configuration's folder), and nothing unknown.
#include "runtime/HostConfig.h"

#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tls/SelfSignedCertificate.h"

namespace kx::host {
namespace {

// Parses the web section against files written to a scratch folder: first absent, then with a
// token file, then with TLS. Token and TLS are separate options, so one left out stays unset
// rather than failing the parse. Then come configurations that must throw ConfigError, and one
// whose message must also name the key at fault.
TEST(HostConfigWeb, ReadsAddressAndTokenFile) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("sd-web-config-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "token") << "from-the-file\n";
    // Holds a newline alone, which leaves no token once the line end is dropped; a refusal below
    // uses it.
    std::ofstream(dir / "empty") << "\n";

    const HostConfig none = parseHostConfig("", dir, "t");
    EXPECT_FALSE(none.web.listen);

    const HostConfig web =
        parseHostConfig("[web]\nlisten = \"127.0.0.1:8080\"\ntoken_file = \"token\"\n", dir, "t");
    ASSERT_TRUE(web.web.listen);
    EXPECT_EQ(web.web.listen->port, 8080);
    // The newline written after the token is not part of it.
    EXPECT_EQ(web.web.token, "from-the-file");
    EXPECT_FALSE(web.web.tls);

    tls::writeSelfSignedCertificate("127.0.0.1", dir.string(), 2);
    const HostConfig https = parseHostConfig("[web]\nlisten = \"127.0.0.1:8443\"\n"
                                             "tls_certificate = \"127.0.0.1.crt\"\n"
                                             "tls_key = \"127.0.0.1.key\"\n",
                                             dir, "t");
    ASSERT_TRUE(https.web.tls);
    EXPECT_EQ(https.web.tls->key, (dir / "127.0.0.1.key").string());

    // Only the error's type is checked for these rows. The certificate row names a file that
    // exists, which leaves the missing key as the reason.
    const struct {
        const char* text;
        const char* why;
    } refusals[] = {
        {"[web]\n", "no address"},
        {"[web]\nlisten = \"nowhere\"\n", "an address that does not read"},
        {"[web]\nlisten = \"127.0.0.1:1\"\ntoken = \"inline\"\n", "a token in the file itself"},
        {"[web]\nlisten = \"127.0.0.1:1\"\ntoken_file = \"empty\"\n", "an empty token file"},
        {"[web]\nlisten = \"127.0.0.1:1\"\ntoken_file = \"missing\"\n", "a missing token file"},
        {"web = 1\n", "not a table"},
        {"[web]\nlisten = \"127.0.0.1:1\"\ntls_certificate = \"127.0.0.1.crt\"\n",
         "a certificate without its key"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.why);
        EXPECT_THROW(parseHostConfig(r.text, dir, "t"), ConfigError);
    }
    // Apart from the table because the message matters: the certificate loads and the key file
    // exists but holds the token text, so the error has to point at tls_key.
    try {
        parseHostConfig("[web]\nlisten = \"127.0.0.1:1\"\ntls_certificate = \"127.0.0.1.crt\"\n"
                        "tls_key = \"token\"\n",
                        dir, "t");
        ADD_FAILURE() << "a key file that holds no key was taken";
    } catch (const ConfigError& error) {
        EXPECT_THAT(error.what(), ::testing::HasSubstr("\"tls_key\": "));
    }
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace kx::host
