// The host configuration written back: every section and key that was read
// comes back the same (paths as resolved, limits as in effect), and no
// token is ever written.
#include "runtime/HostConfigToml.h"

#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "tls/SelfSignedCertificate.h"

namespace kx::host {
namespace {

// Sends one configuration through a full round: the text is parsed, written out as TOML and parsed
// again, and the two results are compared field by field. The texts themselves are not compared,
// since the writer spells out resolved paths and limits that the input left relative or unsaid.
// The certificate and key must stay on disk until the second parse, which loads them again.
TEST(HostConfigToml, ReadsBackToTheSameConfigurationWithoutItsTokens) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("sd-config-toml-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    tls::writeSelfSignedCertificate("127.0.0.1", dir.string(), 2);
    // Both tokens contain the word secret, so the single search below finds either; no other name
    // or path in the configuration may contain it.
    std::ofstream(dir / "web-token") << "web-secret-0123\n";
    const std::string text = R"(
[log]
level = "DEBUG"
[[module]]
name = "ScreenDeck"
library = "lib/libScreenDeck.so"
[[service]]
name = "helper"
module = "host"
class = "SdHelper"
options = { screendeck = "sd", widgets = "widgets.Pk" }
[[connect]]
from = "sd.PkCtrl"
to = "widgets.Pk"
via = "peer"
[[connect]]
from = "sd.AsCtrl"
to = "sockets.Ctrl"
[control]
endpoint = "sd.Ctrl"
startup = ["sd:SetConfigStr \"title_template\" \"a \\\"b\\\"\""]
listen = "0.0.0.0:7700"
token = "control-secret-4567"
max_clients = 3
tls_certificate = "127.0.0.1.crt"
tls_key = "127.0.0.1.key"
[web]
listen = "127.0.0.1:9180"
token_file = "web-token"
users = "users.toml"
tls_certificate = "127.0.0.1.crt"
tls_key = "127.0.0.1.key"
[audit]
file = "audit.log"
[[station]]
address = "wall1.site.example:7001"
ca = "127.0.0.1.crt"
[[station]]
address = "wall2.site.example:7001"
fingerprint = "sha256 12:34:56:78:9a:bc:de:f0:12:34:56:78:9a:bc:de:f0:12:34:56:78:9a:bc:de:f0:12:34:56:78:9a:bc:de:f0"
)";
    const HostConfig read = parseHostConfig(text, dir, "t");
    const std::string written = hostConfigToml(read);
    EXPECT_EQ(written.find("secret"), std::string::npos) << written;
    EXPECT_NE(written.find("# [control] token: set"), std::string::npos) << written;
    // Not in the input: 16777216, or 16 * 1024 * 1024, is a default that the writer spells out.
    EXPECT_NE(written.find("max_bytes = 16777216"), std::string::npos) << written;

    // Another folder on purpose: a path written as relative would now resolve under /elsewhere and
    // no longer match.
    const HostConfig again = parseHostConfig(written, "/elsewhere", "written");
    EXPECT_EQ(again.log.level, "DEBUG");
    ASSERT_EQ(again.modules.size(), 1u);
    EXPECT_EQ(again.modules[0].library, read.modules[0].library);
    ASSERT_EQ(again.services.size(), 1u);
    EXPECT_EQ(again.services[0].options, read.services[0].options);
    ASSERT_EQ(again.connections.size(), 2u);
    // Only the first connection says via = "peer"; without it the link is not in process.
    EXPECT_TRUE(again.connections[0].inProcess);
    EXPECT_FALSE(again.connections[1].inProcess);
    EXPECT_EQ(again.control.startup, read.control.startup);
    ASSERT_TRUE(again.control.listen);
    EXPECT_EQ(net::formatHostPort(*again.control.listen), "0.0.0.0:7700");
    EXPECT_EQ(again.control.maxClients, 3u);
    ASSERT_TRUE(again.control.tls);
    EXPECT_EQ(again.control.tls->key, read.control.tls->key);
    // The reader accepts a listening control section without a token, or this second parse would
    // have thrown.
    EXPECT_TRUE(again.control.token.empty());
    EXPECT_EQ(again.web.usersFile, read.web.usersFile);
    ASSERT_TRUE(again.web.tls);
    EXPECT_EQ(again.web.tls->certificate, read.web.tls->certificate);
    EXPECT_EQ(again.audit.file, read.audit.file);
    ASSERT_EQ(again.stations.size(), 2u);
    EXPECT_EQ(again.stations[0].check.caFile, read.stations[0].check.caFile);
    EXPECT_EQ(again.stations[1].check.fingerprint, read.stations[1].check.fingerprint);
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace kx::host
