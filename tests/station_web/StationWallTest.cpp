// The station's wall page over loopback: the page, its snapshot and its feed
// behind the token, a snapshot after every change a pad makes and after pads
// come and go, and no login field of a source in anything the page gets.
#include "station/web/StationWall.h"

#include <memory>

#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

#include "station/Station.h"
#include "support/WebTestClient.h"
#include "webserver/WebRoot.h"

namespace kx::station {
namespace {

using test::WebTestClient;

// Runs a Station and a StationWall on one io_context driven by a loop thread, while the test's own
// thread plays those who talk to them: pads over blocking TCP sockets and wall pages over HTTP and
// WebSocket. A test sends command lines through a Pad, then waits on the pad with sync or on a
// feed with snapshotWhere before it checks the JSON. That wait orders the two threads; without it
// a check could run before the station has read the line.
constexpr const char* kWebToken = "wall-token-0123456789abcdef";
// The login values "viewer-7" and "cam-pass-9" are spelled out again where the tests search for
// them. Change them here alone and those searches still pass but prove nothing.
constexpr const char* kCameraD3 =
    R"(vf:SetLayoutSource "VidframeMain" "D3" "127.0.0.11" 554 8554 80 "viewer-7" "cam-pass-9" "" 1 "" "" "")";

// A pad on a blocking socket of the test's thread.
class Pad {
public:
    Pad(boost::asio::io_context& io, uint16_t port) : socket_(io) {
        socket_.connect({boost::asio::ip::make_address("127.0.0.1"), port});
        send(R"(@open "PinCtrl" "" "" "")");
        EXPECT_EQ(readLine(), "@ok");
    }
    void send(const std::string& line) {
        boost::asio::write(socket_, boost::asio::buffer(line + "\n"));
    }
    // read_until may take in more than one line; what follows the first newline stays in buffer_
    // for the next call, so the buffer has to live as long as the socket.
    std::string readLine() {
        boost::asio::read_until(socket_, buffer_, '\n');
        std::string line;
        std::getline(std::istream(&buffer_), line);
        return line;
    }
    // Returns once the station has applied every line sent before.
    void sync() {
        // The station answers this subscription at once with the set's present layout, and lines
        // on one connection are handled in order, so the answer shows the earlier ones are done.
        // It must be the next line to arrive: an event left unread before it, or a layout other
        // than 2x2 given to "Sync", fails the check.
        send(R"(vf:SetEvent "Sync" "LayoutChange" "sync")");
        EXPECT_EQ(readLine(), R"(vf:OnDisplayEvent 0 "2x2" "sync")");
    }

private:
    boost::asio::ip::tcp::socket socket_;
    boost::asio::streambuf buffer_;
};

class StationWallTest : public ::testing::Test {
protected:
    StationWallTest() {
        station = std::make_unique<Station>(io, StationOptions());
        WallOptions options;
        options.stationName = "Lobby";
        options.server.token = kWebToken;
        options.server.root = web::locateWebRoot();
        wall = std::make_unique<StationWall>(io, *station, std::move(options));
        web = std::make_unique<WebTestClient>(wall->port());
        // Started last, so that the station and the wall are built before another thread runs
        // their io_context.
        loop.start();
    }
    ~StationWallTest() override {
        // Both are torn down on the loop, where their handlers run. Left to the members' own
        // destruction, they would go on the test's thread while loop, declared before them and so
        // destroyed after them, still existed. The wall goes first because it was given a
        // reference to the station.
        loop.onLoop([this] {
            wall.reset();
            station.reset();
        });
    }

    std::unique_ptr<WebTestClient::WebSocket> openFeed() {
        return web->openSocket(std::string("/wall/feed?token=") + kWebToken);
    }

    // Reads snapshots until one satisfies done (CTest's timeout ends a wait for one that never
    // comes).
    template <class Done> nlohmann::json snapshotWhere(WebTestClient::WebSocket& feed, Done done) {
        for (;;) {
            const std::string text = WebTestClient::readText(feed);
            // Searched in the raw text of each snapshot read, skipped ones too, so a login shows
            // under whatever key it might appear.
            EXPECT_EQ(text.find("viewer-7"), std::string::npos);
            EXPECT_EQ(text.find("cam-pass-9"), std::string::npos);
            nlohmann::json snapshot = nlohmann::json::parse(text);
            EXPECT_EQ(snapshot["type"], "snapshot");
            if (done(snapshot["state"]))
                return snapshot;
        }
    }

    boost::asio::io_context io;
    test::LoopThread loop{io};
    std::unique_ptr<Station> station;
    std::unique_ptr<StationWall> wall;
    std::unique_ptr<WebTestClient> web;
    // Never run: the pads use only blocking calls, which need no handler loop.
    boost::asio::io_context client; // the pads' sockets
};

TEST_F(StationWallTest, ServesThePageAndItsSnapshotOnlyWithTheToken) {
    // The token stands after the #, in the part of a URL that a browser keeps to itself and does
    // not send with its request for the page.
    EXPECT_EQ(wall->wallLine(), "wall Lobby: http://127.0.0.1:" + std::to_string(wall->port()) +
                                    "/wall/#token=" + kWebToken);
    // The page's shell and scripts hold no data: only the snapshot needs the token.
    for (const std::string resource : {"/wall/", "/wall/wall.js", "/wall/wall.css"})
        EXPECT_EQ(web->request(resource).result_int(), 200u) << resource;
    EXPECT_EQ(web->request("/wall/state").result_int(), 403u);
    EXPECT_EQ(web->request("/wall/state?token=wrong").result_int(), 403u);
    EXPECT_EQ(web->request("/wall/state", {{"Authorization", std::string("Bearer ") + kWebToken}})
                  .result_int(),
              200u);
    EXPECT_THROW(web->openSocket("/wall/feed?token=wrong"), boost::beast::system_error);

    Pad pad(client, station->port());
    pad.send(kCameraD3);
    // The pads' texts are big5: "\u5927\u9580" (a gate) as 0xa4 0x6a 0xaa 0xf9.
    pad.send(
        R"(vf:SetLayoutSource "\xa4j\xaa\xf9" "D1" "127.0.0.12" 0 0 0 "" "" "\xa4j\xaa\xf9" 2 "" "" "")");
    pad.sync();
    const auto answer = web->request(std::string("/wall/state?token=") + kWebToken);
    EXPECT_EQ(answer[boost::beast::http::field::content_type], "application/json");
    EXPECT_EQ(answer.body().find("viewer-7"), std::string::npos);
    EXPECT_EQ(answer.body().find("cam-pass-9"), std::string::npos);
    const auto snapshot = nlohmann::json::parse(answer.body());
    EXPECT_EQ(snapshot["station"], "Lobby");
    const auto& d3 = snapshot["state"]["patternSets"]["VidframeMain"]["positions"]["D3"]["source"];
    EXPECT_EQ(d3["address"], "127.0.0.11");
    EXPECT_EQ(d3["label"], "");
    // The keys themselves must be missing; a field merely emptied would pass the text searches
    // above.
    EXPECT_FALSE(d3.contains("userName"));
    EXPECT_FALSE(d3.contains("password"));
    // The pad's line is a raw string, so its escapes go out as typed, backslash and all, with 0x6a
    // as a plain j. Finding the set under this key shows that names are converted as well as
    // labels.
    const auto& gate =
        snapshot["state"]["patternSets"]["\u5927\u9580"]["positions"]["D1"]["source"];
    EXPECT_EQ(gate["label"], "\u5927\u9580");
}

TEST_F(StationWallTest, FeedFollowsEveryChangeAndThePadsLinked) {
    auto feed = openFeed();
    const auto first = snapshotWhere(*feed, [](const nlohmann::json&) { return true; });
    EXPECT_EQ(first["station"], "Lobby");
    EXPECT_TRUE(first["state"]["patternSets"].empty());

    // Held by pointer so that the test can close the link midway.
    auto pad = std::make_unique<Pad>(client, station->port());
    snapshotWhere(*feed, [](const nlohmann::json& s) { return s["linkedPads"].size() == 1; });

    pad->send(R"(vf:SetEvent "VidframeMain" "LayoutChange" "Pad1.LayoutChange")");
    EXPECT_EQ(pad->readLine(), R"(vf:OnDisplayEvent 0 "2x2" "Pad1.LayoutChange")");
    pad->send(R"(vf:SetActiveLayoutPattern "VidframeMain" "3x3" "")");
    pad->send(kCameraD3);
    pad->send(R"(vf:PlaySeek "VidframeMain" "D3" 300 0 "Backward" "" "" "")");
    pad->send(R"(vf:SetPatternTypeConfig "2x2" "hik_throw_b_frame" 1)");
    // The type config was sent last, so a snapshot that has it also holds the layout, source and
    // seek sent before it.
    const auto changed = snapshotWhere(
        *feed, [](const nlohmann::json& s) { return s["patternTypeConfig"].contains("2x2"); });
    const auto& set = changed["state"]["patternSets"]["VidframeMain"];
    EXPECT_EQ(set["layoutType"], "3x3");
    EXPECT_EQ(set["positions"]["D3"]["lastSeek"]["mode"], "Backward");
    EXPECT_EQ(set["positions"]["D3"]["lastSeek"]["seconds"], 300);
    EXPECT_EQ(set["subscriptions"][0]["cookie"], "Pad1.LayoutChange");
    EXPECT_GT(changed["revision"], first["revision"]);

    // A second page opens on the state as it is; the first hears of the pad leaving.
    auto second = openFeed();
    const auto current = snapshotWhere(*second, [](const nlohmann::json&) { return true; });
    EXPECT_EQ(current["state"]["patternSets"]["VidframeMain"]["layoutType"], "3x3");
    pad.reset();
    // The empty lists from before the pad linked were read by the earlier waits, so one seen here
    // can only come from its leaving.
    snapshotWhere(*feed, [](const nlohmann::json& s) { return s["linkedPads"].empty(); });
}

TEST_F(StationWallTest, APageOpenedWhileNoneWatchedHearsTheNextChange) {
    Pad pad(client, station->port());
    const auto layout = [&](const char* type) {
        // For "3x3" this makes vf:SetActiveLayoutPattern "VidframeMain" "3x3" "".
        pad.send(std::string(R"(vf:SetActiveLayoutPattern "VidframeMain" ")") + type + R"(" "")");
        pad.sync();
    };
    const auto layoutOf = [](const char* type) {
        return [type](const nlohmann::json& s) {
            // Asks contains first, since operator[] on a const json must not be given an absent
            // key.
            return s["patternSets"].contains("VidframeMain") &&
                   s["patternSets"]["VidframeMain"]["layoutType"] == type;
        };
    };
    {
        auto first = openFeed();
        layout("2x2");
        snapshotWhere(*first, layoutOf("2x2"));
        first->close(boost::beast::websocket::close_code::normal);
    }
    layout("3x3"); // told to nobody
    auto second = openFeed();
    snapshotWhere(*second, layoutOf("3x3"));
    // A wall that still measured changes against the first page's last snapshot, 2x2, would see
    // none here and send nothing, and the wait below would not end.
    layout("2x2"); // the state the first page saw last
    snapshotWhere(*second, layoutOf("2x2"));
}

} // namespace
} // namespace kx::station
