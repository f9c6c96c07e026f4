// Fingerprints as a host's configuration gives them, and the client context
// for a CA file that does not load.
#include "tls/PeerCheck.h"

#include <gtest/gtest.h>

namespace kx::tls {
namespace {

TEST(PeerCheck, ReadsFingerprintsInTheFormsToolsPrintThem) {
    const std::string pairs = "AB:cd:01:23:45:67:89:ab:cd:ef:01:23:45:67:89:ab:"
                              "cd:ef:01:23:45:67:89:ab:cd:ef:01:23:45:67:89:Ff";
    const std::string lower = "ab:cd:01:23:45:67:89:ab:cd:ef:01:23:45:67:89:ab:"
                              "cd:ef:01:23:45:67:89:ab:cd:ef:01:23:45:67:89:ff";
    const struct {
        std::string text;
        std::optional<std::string> read;
    } cases[] = {
        {pairs, lower},
        {"sha256:" + pairs, lower},
        {"SHA256:" + pairs, lower},
        {"sha256 " + pairs, lower}, // as tls-init prints it
        {"", std::nullopt},
        {"sha256:", std::nullopt},
        {pairs.substr(3), std::nullopt},                            // 31 bytes
        {pairs + ":00", std::nullopt},                              // 33 bytes
        {"md5:" + pairs, std::nullopt},                             // another digest
        {pairs.substr(0, 94) + "g", std::nullopt},                  // not hex
        {pairs.substr(0, 2) + "-" + pairs.substr(3), std::nullopt}, // not a colon
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseFingerprint(c.text), c.read);
    }
}

TEST(PeerCheck, ACaFileThatDoesNotLoadIsNamed) {
    try {
        clientContext({"/nonexistent/site-ca.crt", ""});
        ADD_FAILURE() << "loaded";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("/nonexistent/site-ca.crt"), std::string::npos);
    }
}

} // namespace
} // namespace kx::tls
