// Pins to a station whose port speaks TLS: a pinned fingerprint or a CA with
// the name dialled checked lets the pin link and carry commands both ways;
// a wrong certificate fails the handshake before the token is sent; a client
// in clear gets nowhere; state requests work over TLS; and nothing dials a
// station beyond loopback in clear.
#include "station/Station.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../net/LoopTestSupport.h"
#include "net/Connector.h"
#include "net/OutboundPin.h"
#include "tls/CertificateFingerprint.h"
#include "tls/SelfSignedCertificate.h"

namespace kx::station {
namespace {

using namespace std::chrono_literals;
using test::CountingSink;
using test::runFor;
using test::runUntil;

constexpr const char* kTlsToken = "tls-station-token-5";

// A folder of its own with certificates made for the test, removed after.
class CertificateFolder {
public:
    CertificateFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "sd-tls-XXXXXX").string();
        dir_ = mkdtemp(pattern.data());
    }
    ~CertificateFolder() { std::filesystem::remove_all(dir_); }
    CertificateFolder(const CertificateFolder&) = delete;
    CertificateFolder& operator=(const CertificateFolder&) = delete;

    // A new pair for name, in a subfolder of its own (tag) so one name can
    // have several.
    tls::CertificatePaths make(const std::string& name, const std::string& tag) {
        const std::string sub = dir_ + "/" + tag;
        std::filesystem::create_directory(sub);
        return tls::writeSelfSignedCertificate(name, sub, 2);
    }

private:
    std::string dir_;
};

class StationTlsTest : public ::testing::Test {
protected:
    StationTlsTest()
        : ownPair(certificates.make("127.0.0.1", "own")),
          otherPair(certificates.make("127.0.0.1", "other")),
          namedPair(certificates.make("localhost", "named")) {}

    std::unique_ptr<Station> startStation(const tls::CertificatePaths& pair) {
        StationOptions options;
        options.listen = {"127.0.0.1", 0};
        options.token = kTlsToken;
        options.tls = tls::ServerFiles{pair.certificate, pair.key};
        options.openTimeout = 1000ms;
        return std::make_unique<Station>(io, std::move(options));
    }

    // A pin to host:port whose trust holds check for that address (none
    // when check is null).
    std::unique_ptr<net::OutboundPin> pinTo(const std::string& host, uint16_t port,
                                            const tls::PeerCheck* check) {
        net::PinOptions options{.firstRetryDelay = 20ms,
                                .maxRetryDelay = 80ms,
                                .attemptTimeout = 1000ms,
                                .limits = {},
                                .trust = nullptr};
        if (check != nullptr) {
            auto trust = std::make_shared<net::PeerTrust>();
            trust->add({host, port}, *check);
            options.trust = std::move(trust);
        }
        auto pin = std::make_unique<net::OutboundPin>(io, "Outbound.Gate", options);
        pin->setSink(&sink);
        CmdHost address;
        address.pinName = "Outbound.Gate";
        address.host = host;
        address.port = port;
        address.remoteEndpoint = "PinCtrl";
        address.remoteArg1 = kTlsToken;
        pin->point(address);
        return pin;
    }

    // Links the station refused after their first line (none after a failed handshake).
    static double refusals(Station& station) {
        double total = 0;
        for (const LinkRefusal why : {LinkRefusal::NoOpen, LinkRefusal::Timeout,
                                      LinkRefusal::NoEndpoint, LinkRefusal::BadToken})
            total += station.metrics().refused(why).Value();
        return total;
    }

    static tls::PeerCheck pinned(const tls::CertificatePaths& pair) {
        return {"", tls::certificateFileFingerprint(pair.certificate)};
    }
    static tls::PeerCheck signedBy(const tls::CertificatePaths& pair) {
        return {pair.certificate, ""};
    }

    CertificateFolder certificates;
    tls::CertificatePaths ownPair;
    tls::CertificatePaths otherPair;
    tls::CertificatePaths namedPair;
    boost::asio::io_context io;
    CountingSink sink;
};

TEST_F(StationTlsTest, APinWithTheStationsFingerprintLinksAndCarriesCommandsBothWays) {
    const auto station = startStation(ownPair);
    const tls::PeerCheck check = pinned(ownPair);
    const auto pin = pinTo("127.0.0.1", station->port(), &check);
    ASSERT_TRUE(runUntil(io, [&] { return pin->isConnected(); }));
    EXPECT_EQ(station->padCount(), 1u);
    // A subscription goes out, its first report comes back on the same link.
    pin->send(R"(vf:SetEvent "VidframeMain" "LayoutChange" "Gate.LayoutChange")");
    ASSERT_TRUE(runUntil(io, [&] { return !sink.lines.empty(); }));
    EXPECT_EQ(sink.lines[0], R"(vf:OnDisplayEvent 0 "2x2" "Gate.LayoutChange")");
    pin->send(R"(vf:SetActiveLayoutPattern "VidframeMain" "3x3" "")");
    ASSERT_TRUE(runUntil(io, [&] { return sink.lines.size() == 2; }));
    EXPECT_EQ(sink.lines[1], R"(vf:OnDisplayEvent 0 "3x3" "Gate.LayoutChange")");
}

TEST_F(StationTlsTest, ACaChecksTheNameDialledAndAWrongCertificateNeverSeesTheToken) {
    const auto byAddress = startStation(ownPair);
    const auto byName = startStation(namedPair);
    const struct {
        const char* what;
        Station& station;
        const char* host;
        tls::PeerCheck check;
        const char* refusal; // empty: links
    } cases[] = {
        {"own CA", *byAddress, "127.0.0.1", signedBy(ownPair), ""},
        {"own CA, by name", *byName, "localhost", signedBy(namedPair), ""},
        {"pinned", *byAddress, "127.0.0.1", pinned(ownPair), ""},
        {"another CA", *byAddress, "127.0.0.1", signedBy(otherPair), "is not trusted"},
        {"another pin", *byAddress, "127.0.0.1", pinned(otherPair), "is not the one pinned"},
        {"a name for another address", *byName, "127.0.0.1", signedBy(namedPair),
         "IP address mismatch"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::LogCapture log;
        sink = {};
        const auto pin = pinTo(c.host, c.station.port(), &c.check);
        if (*c.refusal == '\0') {
            EXPECT_TRUE(runUntil(io, [&] { return pin->isConnected(); }));
            continue;
        }
        ASSERT_TRUE(runUntil(io, [&] { return log.contains(c.refusal); }));
        runFor(io, 150ms); // a few retries, each refused the same way
        EXPECT_FALSE(pin->isConnected());
        EXPECT_EQ(sink.connected, 0);
        EXPECT_EQ(c.station.padCount(), 0u);
        // One WARN names the station and what did not match; retries are quieter.
        const std::string address = "127.0.0.1:" + std::to_string(c.station.port());
        size_t warnings = 0;
        for (const std::string& line : log.lines()) {
            EXPECT_EQ(line.find(kTlsToken), std::string::npos) << line;
            if (line.starts_with("WARN") && line.find(c.refusal) != std::string::npos) {
                ++warnings;
                EXPECT_NE(line.find(address), std::string::npos) << line;
            }
        }
        EXPECT_EQ(warnings, 1u);
        // The station's side failed in the handshake: no line came through.
        EXPECT_EQ(refusals(c.station), 0);
    }
}

TEST_F(StationTlsTest, AClientInClearGetsNowhereAndTheStationGoesOn) {
    const auto station = startStation(ownPair);
    {
        // On loopback a pin without an entry dials in clear, as always.
        const auto plain = pinTo("127.0.0.1", station->port(), nullptr);
        runFor(io, 300ms);
        EXPECT_FALSE(plain->isConnected());
        EXPECT_EQ(sink.connected, 0);
        EXPECT_EQ(station->padCount(), 0u);
        EXPECT_EQ(refusals(*station), 0); // its @open never counted as a line
    }
    const tls::PeerCheck check = pinned(ownPair);
    const auto pin = pinTo("127.0.0.1", station->port(), &check);
    EXPECT_TRUE(runUntil(io, [&] { return pin->isConnected(); }));
}

TEST_F(StationTlsTest, AStateRequestIsAnsweredOverTls) {
    const auto station = startStation(ownPair);
    auto trust = std::make_shared<net::PeerTrust>();
    trust->add({"127.0.0.1", station->port()}, pinned(ownPair));
    net::Connector connector(io);
    std::shared_ptr<net::LineConnection> connection;
    struct Reader final : net::LineConnectionDelegate {
        void onLine(net::LineConnection&, std::string_view line) override {
            lines.emplace_back(line);
        }
        void onClosed(net::LineConnection&, std::string_view) override { closed = true; }
        std::vector<std::string> lines;
        bool closed = false;
    } reader;
    connector.start("127.0.0.1", station->port(), trust->find("127.0.0.1", station->port()),
                    [&](std::optional<net::LineStream> stream, const std::string& why) {
                        ASSERT_TRUE(stream) << why;
                        connection = net::LineConnection::create(std::move(*stream), "state");
                        connection->start(&reader);
                        connection->send(std::string("@state \"") + kTlsToken + "\"");
                    });
    ASSERT_TRUE(runUntil(io, [&] { return reader.closed; }));
    ASSERT_EQ(reader.lines.size(), 1u);
    const nlohmann::json report = nlohmann::json::parse(reader.lines[0], nullptr, false);
    EXPECT_TRUE(report.contains("patternSets")) << reader.lines[0];
}

TEST_F(StationTlsTest, NothingDialsBeyondLoopbackInClear) {
    test::LogCapture log;
    // A name under site.example is never resolved: the refusal comes first.
    const auto pin = pinTo("wall1.site.example", 7100, nullptr);
    ASSERT_TRUE(runUntil(io, [&] { return log.contains("refusing to dial"); }));
    EXPECT_TRUE(log.contains("wall1.site.example:7100"));
    EXPECT_FALSE(pin->isConnected());
}

TEST_F(StationTlsTest, AStationBeyondLoopbackNeedsTlsAndAToken) {
    // 192.0.2.0/24 is for documentation: the checks refuse before any bind.
    const struct {
        const char* what;
        bool tls;
        const char* token;
        const char* refusal;
    } cases[] = {
        {"no TLS", false, kTlsToken, "TLS certificate and key"},
        {"no token", true, "", "give the station a token"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StationOptions options;
        options.listen = {"192.0.2.7", 7100};
        options.token = c.token;
        if (c.tls)
            options.tls = tls::ServerFiles{ownPair.certificate, ownPair.key};
        try {
            Station station(io, std::move(options));
            ADD_FAILURE() << "started";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(c.refusal), std::string::npos) << error.what();
        }
    }
}

} // namespace
} // namespace kx::station
