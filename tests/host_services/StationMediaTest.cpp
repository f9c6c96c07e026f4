// The host's relay of a station's media over loopback, against stations that
// record what the host asks: a feed only while something is shown, the
// station's token on the request, a switch that stops the old feed at once,
// and a station that goes away.
#include "services/StationMedia.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../net/LoopTestSupport.h"
#include "net/MediaLine.h"

namespace kx::host {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::runUntil;

// A station's pad port as the relay sees it: takes one connection at a
// time, keeps its lines, and sends media lines on it.
class FakeStation final : private net::LineConnectionDelegate {
public:
    explicit FakeStation(boost::asio::io_context& io)
        : acceptor_(io, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
        accept();
    }
    ~FakeStation() { drop(); }

    uint16_t port() const { return acceptor_.local_endpoint().port(); }
    void sendMedia(std::string_view message) { connection_->send(net::mediaLine(message)); }
    void drop() {
        if (connection_)
            connection_->close();
        connection_.reset();
    }

    std::shared_ptr<net::LineConnection> connection_;
    std::vector<std::string> lines;
    unsigned accepted = 0;
    bool closed = false;

private:
    void accept() {
        acceptor_.async_accept(
            [this](const boost::system::error_code& error, boost::asio::ip::tcp::socket socket) {
                if (error)
                    return;
                drop();
                ++accepted;
                closed = false;
                connection_ = net::LineConnection::create(std::move(socket), "fake station");
                connection_->start(this);
                accept();
            });
    }
    void onLine(net::LineConnection&, std::string_view line) override { lines.emplace_back(line); }
    void onClosed(net::LineConnection&, std::string_view) override { closed = true; }

    boost::asio::ip::tcp::acceptor acceptor_;
};

class StationMediaTest : public ::testing::Test {
protected:
    CmdHost address(const FakeStation& station, std::string token) const {
        CmdHost host;
        host.host = "127.0.0.1";
        host.port = station.port();
        host.remoteArg1 = std::move(token);
        return host;
    }

    static json shownLine(const FakeStation& station) {
        return station.lines.size() < 2 ? json() : json::parse(station.lines.back());
    }

    boost::asio::io_context io;
    FakeStation lobby{io};
    FakeStation gate{io};
    std::vector<std::string> received;
    StationMedia media{io,
                       [this](std::string_view m) { received.emplace_back(m); },
                       {.retryDelay = 100ms,
                        .connectTimeout = 1000ms,
                        .maxBufferedOutput = size_t{1} << 20,
                        .trust = nullptr}};
    const StationMedia::Shown d1{{"Main", "D1"}};
};

TEST_F(StationMediaTest, AsksOnlyForWhatIsShownAndHandsOnItsMedia) {
    EXPECT_TRUE(media.follow(address(lobby, "lobby-token")));
    EXPECT_FALSE(media.follow(address(lobby, "lobby-token")));
    test::runFor(io, 100ms);
    EXPECT_FALSE(media.isActive());
    EXPECT_EQ(lobby.accepted, 0u); // nothing shown: no feed

    media.show(d1);
    ASSERT_TRUE(runUntil(io, [&] { return lobby.lines.size() >= 2; }));
    EXPECT_EQ(lobby.lines[0], R"(@media "lobby-token")");
    EXPECT_EQ(shownLine(lobby), json::parse(R"({"type":"show","positions":[["Main","D1"]]})"));
    lobby.sendMedia(std::string("\x01\x01\0\x04Main", 8));
    ASSERT_TRUE(runUntil(io, [&] { return !received.empty(); }));
    EXPECT_EQ(received[0], std::string("\x01\x01\0\x04Main", 8));

    media.show({{"Main", "D1"}, {"Main", "D2"}});
    ASSERT_TRUE(runUntil(io, [&] { return lobby.lines.size() >= 3; }));
    EXPECT_EQ(shownLine(lobby)["positions"].size(), 2u);

    // Nothing shown any more (a hidden page): the feed closes.
    media.show({});
    EXPECT_FALSE(media.isActive());
    EXPECT_TRUE(runUntil(io, [&] { return lobby.closed; }));
}

TEST_F(StationMediaTest, ASwitchStopsTheOldStationsFeedAtOnce) {
    media.show(d1);
    static_cast<void>(media.follow(address(lobby, "lobby-token")));
    ASSERT_TRUE(runUntil(io, [&] { return lobby.lines.size() >= 2; }));

    EXPECT_TRUE(media.follow(address(gate, "gate-token")));
    lobby.sendMedia("late picture"); // of the old station: never handed on
    ASSERT_TRUE(runUntil(io, [&] { return gate.lines.size() >= 2; }));
    EXPECT_EQ(gate.lines[0], R"(@media "gate-token")");
    EXPECT_EQ(shownLine(gate)["positions"], json::parse(R"([["Main","D1"]])"));
    EXPECT_TRUE(runUntil(io, [&] { return lobby.closed; }));
    gate.sendMedia("gate picture");
    ASSERT_TRUE(runUntil(io, [&] { return !received.empty(); }));
    EXPECT_EQ(received, std::vector<std::string>{"gate picture"});

    static_cast<void>(media.follow(std::nullopt));
    EXPECT_FALSE(media.isActive());
}

TEST_F(StationMediaTest, AStationThatGoesAwayIsAskedAgainLater) {
    media.show(d1);
    static_cast<void>(media.follow(address(lobby, "")));
    ASSERT_TRUE(runUntil(io, [&] { return lobby.lines.size() >= 2; }));
    EXPECT_EQ(lobby.lines[0], "@media");

    lobby.drop(); // gone
    lobby.lines.clear();
    ASSERT_TRUE(runUntil(io, [&] { return lobby.accepted == 2 && lobby.lines.size() >= 2; }));
    EXPECT_EQ(shownLine(lobby)["positions"], json::parse(R"([["Main","D1"]])"));

    // A refusal, or a line that is no media, ends that feed too, without
    // a word reaching the pages.
    lobby.connection_->send(R"(@error "bad token")");
    ASSERT_TRUE(runUntil(io, [&] { return lobby.accepted == 3; }));
    EXPECT_TRUE(received.empty());
}

} // namespace
} // namespace kx::host
