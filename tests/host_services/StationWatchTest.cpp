// The host's watch of a station over loopback: the state document at once
// and after changes, and each way the station can be missing (gone, refused
// with its reason, never there), over TLS with the pins' trust; and the
// pad's view read from a document.
#include "services/StationWatch.h"

#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "../net/LoopTestSupport.h"
#include "services/PadWall.h"
#include "station/Station.h"
#include "tls/CertificateFingerprint.h"
#include "tls/SelfSignedCertificate.h"

namespace kx::host {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::RawClient;
using test::runUntil;

// The station is built with this token and address() offers it by default, so a test is refused
// only where it passes another. The pad's open line below spells the same text out, so the two
// change together.
constexpr const char* kToken = "watch-token-3";

class StationWatchTest : public ::testing::Test {
protected:
    // Port 0 lets the system pick a free port, so whoever needs the number asks station->port()
    // once the station exists.
    StationWatchTest() {
        station::StationOptions options;
        options.listen = {"127.0.0.1", 0};
        options.token = kToken;
        station = std::make_unique<station::Station>(io, std::move(options));
    }

    CmdHost address(std::string token = kToken) const {
        CmdHost host;
        host.pinName = "Outbound.Pad1";
        host.host = "127.0.0.1";
        host.port = station->port();
        host.remoteEndpoint = "PinCtrl";
        host.remoteArg1 = std::move(token);
        return host;
    }

    // Runs the loop until the newest recorded state is the one named. Earlier entries do not
    // count, and the empty check keeps back() off an empty vector.
    bool waitFor(const std::string& state, std::chrono::milliseconds timeout = 3000ms) {
        return runUntil(
            io, [&] { return !seen.empty() && seen.back().state == state; }, timeout);
    }

    // Members go in reverse order: the watch first, while the vector its callback writes to, the
    // station and the loop they run on still exist.
    boost::asio::io_context io;
    std::unique_ptr<station::Station> station;
    std::vector<StationWatchState> seen;
    StationWatch watch{io,
                       [this](const StationWatchState& s) { seen.push_back(s); },
                       {50ms, 200ms, 1000ms, 200ms, nullptr}};
};

TEST_F(StationWatchTest, FollowsTheStationsStateAndTellsWhenItGoes) {
    watch.follow(address());
    // follow() reports this state before the loop has run a turn, so the entry is there without
    // waiting; at() would throw if it were not.
    EXPECT_EQ(seen.at(0).state, "connecting");
    ASSERT_TRUE(waitFor("up"));
    EXPECT_EQ(seen.back().report["pads"], 0);

    RawClient pad(io, station->port());
    pad.writeLine(R"(@open "PinCtrl" "watch-token-3" "" "")");
    ASSERT_EQ(pad.readLine(), "@ok");
    pad.writeLine(R"(vf:SetActiveLayoutPattern "VidframeMain" "3x3" "")");
    // Indexing a missing key of a json that is not const adds a null there, so the comparison is
    // just false until the new pattern has arrived.
    EXPECT_TRUE(runUntil(io, [&] {
        return seen.back().report["patternSets"]["VidframeMain"]["layoutType"] == "3x3";
    }));

    // A station that goes away is offline at once, and stays so while it
    // cannot be reached.
    station.reset();
    ASSERT_TRUE(waitFor("offline", 1000ms));
    EXPECT_TRUE(seen.back().report.is_null());
    // After 400ms more of the loop the state the watch holds must still be offline: unreachable is
    // for a station that never got to up, as in the next test.
    test::runFor(io, 400ms);
    EXPECT_EQ(watch.state().state, "offline");

    watch.follow(std::nullopt);
    EXPECT_EQ(watch.state().state, "none");
}

TEST_F(StationWatchTest, TellsWhyItHasNoStation) {
    watch.follow(address("wrong-token"));
    ASSERT_TRUE(waitFor("refused"));
    EXPECT_EQ(seen.back().reason, "bad token");
    // The reason is the station's text and must not repeat the token that was offered.
    EXPECT_EQ(seen.back().reason.find("wrong-token"), std::string::npos);

    // Pointed elsewhere it starts over; a port nobody listens on is unreachable.
    CmdHost nowhere = address();
    // Taken while the station still runs: once it is reset, the station no longer listens on that
    // number.
    const uint16_t port = station->port();
    station.reset();
    nowhere.port = port;
    watch.follow(nowhere);
    EXPECT_EQ(watch.state().state, "connecting");
    ASSERT_TRUE(waitFor("unreachable"));
    EXPECT_FALSE(seen.back().reason.empty());
}

TEST(PadWallTest, ShowsWhatThePadsSetHoldsAndNoLogin) {
    // Two sets each hold a D1, with different labels and layouts, so reading the wrong set shows
    // in the checks below. Pad1 belongs to VidframeMain through the cookie Pad1.LayoutChange,
    // whose part before the dot is the pad's name.
    const json report = json::parse(R"({
        "patternSets": {
            "Other": {"layoutType": "1x1", "runningTour": "", "subscriptions": [],
                      "positions": {"D1": {"source": {"label": "Elsewhere"}, "playMode": ""}}},
            "VidframeMain": {
                "layoutType": "2x2", "runningTour": "Rounds", "tour": {"step": 1, "steps": 2},
                "subscriptions": [{"pad": 4, "cookie": "Pad1.LayoutChange"}],
                "positions": {
                    "D1": {"source": {"label": "Entrance", "address": "127.0.0.11", "sourceNo": 1,
                                      "userName": "operator", "password": "***"},
                           "label": "Entrance", "playMode": "Forward",
                           "stream": {"state": "playing", "url": "rtsp://x"}},
                    "D2": {"source": {"label": "", "address": "127.0.0.12", "sourceNo": 2},
                           "label": "Car park", "playMode": "", "stream": null},
                    "D3": {"source": {"label": "", "address": "127.0.0.12", "sourceNo": 9},
                           "label": "", "playMode": "Live"},
                    "D4": {"source": null, "label": "", "playMode": ""}}}}})");
    const json wall = padWallOf({"up", "", report}, "Pad1");
    EXPECT_EQ(wall["station"], "up");
    EXPECT_EQ(wall["set"], "VidframeMain") << "the set the pad subscribed to";
    EXPECT_EQ(wall["layout"], "2x2");
    EXPECT_EQ(wall["tour"], "Rounds");
    EXPECT_EQ(wall["tourStep"], "1/2");
    // D1 has a stream object, whose state is shown; D2 has a null stream and D3 and D4 have none,
    // and these three give an empty text.
    const struct {
        const char* position;
        const char* label;
        const char* play;
        const char* stream;
        const char* why;
    } rows[] = {
        {"D1", "Entrance", "Forward", "playing", "the record's label"},
        {"D2", "Car park", "", "", "a record without one: the station's catalogue channel"},
        {"D3", "", "Live", "", "no channel at that source number"},
        {"D4", "", "", "", "no source"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        const json& shown = wall["positions"][row.position];
        // The whole object is compared, so a field beyond these three, such as an address, fails
        // here too.
        EXPECT_EQ(shown, (json{{"label", row.label}, {"play", row.play}, {"stream", row.stream}}));
    }
    // The last text sought is a prefix of the report's source addresses, so one search covers them
    // all.
    const std::string text = wall.dump();
    for (const char* secret : {"operator", "***", "rtsp://", "127.0.0.1"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;

    // Without a report (the station offline) the view says so and shows nothing.
    const json offline = padWallOf({"offline", "", nullptr}, "Pad1");
    EXPECT_EQ(offline["station"], "offline");
    EXPECT_TRUE(offline["positions"].empty());
    // A station of several sets none of which the pad subscribed to shows none.
    EXPECT_EQ(padWallOf({"up", "", report}, "Pad2")["set"], "");

    // The report's texts are UTF-8, the pad's name is given so too: a pad
    // and a set named outside ASCII are found, the set's name as pages have it.
    json named = report;
    // Copied under the new name before the old one is erased; the other way round there would be
    // nothing left to copy.
    named["patternSets"]["\u5927\u9580"] = named["patternSets"]["VidframeMain"];
    named["patternSets"].erase("VidframeMain");
    named["patternSets"]["\u5927\u9580"]["subscriptions"][0]["cookie"] =
        "\u4e2d\u6587.LayoutChange";
    EXPECT_EQ(padWallOf({"up", "", named}, "\u4e2d\u6587")["set"], "\u5927\u9580");
}

TEST(StationWatchTls, WatchesATlsStationItsTrustNamesAndNothingBeyondLoopbackInClear) {
    // The process id keeps runs that share the temporary directory apart.
    const auto dir =
        std::filesystem::temp_directory_path() / ("sd-watch-tls-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const tls::CertificatePaths pair =
        tls::writeSelfSignedCertificate("127.0.0.1", dir.string(), 2);
    boost::asio::io_context io;
    station::StationOptions stationOptions;
    stationOptions.listen = {"127.0.0.1", 0};
    stationOptions.token = kToken;
    stationOptions.tls = tls::ServerFiles{pair.certificate, pair.key};
    station::Station station(io, std::move(stationOptions));
    // Trust is kept by host and port, and the port is known only once the station listens, so the
    // entry is made after the station.
    auto trust = std::make_shared<net::PeerTrust>();
    trust->add({"127.0.0.1", station.port()},
               {"", tls::certificateFileFingerprint(pair.certificate)});

    StationWatch::Options options{50ms, 200ms, 1000ms, 500ms, trust};
    StationWatch watch(io, {}, options);
    CmdHost address;
    address.host = "127.0.0.1";
    address.port = station.port();
    address.remoteArg1 = kToken;
    watch.follow(address);
    EXPECT_TRUE(runUntil(io, [&] { return watch.state().state == "up"; }));

    // No trust entry names this host and it is not loopback, so the watch must refuse it, and the
    // reason quotes host and port.
    address.host = "wall1.site.example";
    address.port = 7100;
    watch.follow(address);
    EXPECT_TRUE(runUntil(io, [&] { return watch.state().state == "unreachable"; }));
    EXPECT_NE(watch.state().reason.find("refusing to dial wall1.site.example:7100 in clear"),
              std::string::npos)
        << watch.state().reason;
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace kx::host
