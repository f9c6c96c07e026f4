// Outbound pins against a fake station over loopback: the handshake, lines
// both ways, re-pointing, refusals, silence, restarts of the station and the
// retry delays.
#include "net/OutboundPin.h"

#include <memory>
#include <string>
#include <vector>

#include <algorithm>

#include <gtest/gtest.h>

#include "FakeStation.h"
#include "LoopTestSupport.h"
#include "net/PinSink.h"

namespace kx::net {
namespace {

using namespace std::chrono_literals;
using test::FakeStation;
using test::runUntil;

// Records the events in the order they came, and whether any came from
// inside a call the test made on the pin.
struct RecordingSink final : PinSink {
    void onConnected() override { record("connected"); }
    void onDisconnected() override { record("disconnected"); }
    void onLine(std::string_view line) override { record("line " + std::string(line)); }
    void record(std::string event) {
        // Once set, the flag stays set: a single event that arrives while the test is still inside
        // a call on the pin marks the whole run, so a test can check nested once, at its end.
        nested = nested || insideCall;
        events.push_back(std::move(event));
    }
    size_t count(const std::string& event) const {
        return static_cast<size_t>(std::count(events.begin(), events.end(), event));
    }

    std::vector<std::string> events;
    bool insideCall = false;
    bool nested = false;
};

// The arguments surface again in the first line the station reads: remoteEndpoint, token and
// remoteArg2 become the first three texts of @open, so the defaults give @open "PinCtrl" "tok"
// "arg2" followed by an empty text.
CmdHost addressOf(uint16_t port, const char* token = "tok") {
    CmdHost host;
    host.pinName = "Outbound.Gate";
    host.host = "127.0.0.1";
    host.port = port;
    host.remoteEndpoint = "PinCtrl";
    host.remoteArg1 = token;
    host.remoteArg2 = "arg2";
    return host;
}

class OutboundPinTest : public ::testing::Test {
protected:
    // The pin keeps reporting to this sink for the whole test. The sink is declared before the
    // pin, so it is built first and destroyed last.
    OutboundPinTest() { pin.setSink(&sink); }

    // Calls into the pin the way the host does, marking the span.
    void point(uint16_t port) {
        // The flag covers the call alone. An event that the loop delivers later finds it cleared,
        // so only one raised from within point() counts as nested.
        sink.insideCall = true;
        pin.point(addressOf(port));
        sink.insideCall = false;
    }

    // Declaration order matters here: the pin is built from io and options, and members are
    // destroyed in reverse, so the pin goes before the sink, the options and the loop.
    boost::asio::io_context io;
    // The delays are short to keep the tests quick, and the cap is two doublings away: 10, 20, 40,
    // then 40 again. A link has to last 100 ms to count as stable, and an attempt without an
    // answer ends after 200 ms.
    PinOptions options{.firstRetryDelay = 10ms,
                       .maxRetryDelay = 40ms,
                       .stableLinkTime = 100ms,
                       .attemptTimeout = 200ms,
                       .limits = {},
                       .trust = nullptr};
    RecordingSink sink;
    OutboundPin pin{io, "Outbound.Gate", options};
};

TEST_F(OutboundPinTest, OpensWithTheHandshakeThenCarriesLines) {
    FakeStation station(io);
    point(station.port());
    pin.send("vf:Early"); // not open yet: dropped
    ASSERT_TRUE(runUntil(io, [&] { return pin.isConnected(); }));
    EXPECT_EQ(sink.events, std::vector<std::string>{"connected"});
    pin.send(R"(vf:StopTour "VidframeMain")");
    station.send(R"(vf:OnDisplayEvent 0 "2x2" "Gate.LayoutChange")");
    // The two lines travel in opposite directions and arrive independently, so the wait covers
    // both ends: the sink holds "connected" and one line, the station the handshake and one line.
    ASSERT_TRUE(runUntil(io, [&] { return sink.events.size() == 2 && station.lines.size() == 2; }));
    // The exact list also proves the drop: had vf:Early been queued rather than dropped, it would
    // stand among these lines.
    EXPECT_EQ(station.lines, (std::vector<std::string>{R"(@open "PinCtrl" "tok" "arg2" "")",
                                                       R"(vf:StopTour "VidframeMain")"}));
    EXPECT_EQ(sink.events[1], R"(line vf:OnDisplayEvent 0 "2x2" "Gate.LayoutChange")");
    EXPECT_FALSE(sink.nested);
}

TEST_F(OutboundPinTest, RepointingClosesTheOldLinkFirst) {
    FakeStation first(io);
    FakeStation second(io);
    point(first.port());
    ASSERT_TRUE(runUntil(io, [&] { return pin.isConnected(); }));
    point(second.port());
    // The loop has not run since point(), so the list must still be the old one; the loss of the
    // first link is reported only once runUntil turns the loop.
    EXPECT_EQ(sink.events, std::vector<std::string>{"connected"}); // nothing from inside point()
    ASSERT_TRUE(runUntil(io, [&] { return sink.events.size() == 3; }));
    EXPECT_EQ(sink.events, (std::vector<std::string>{"connected", "disconnected", "connected"}));
    EXPECT_FALSE(sink.nested);
    // The first station learns of the close through the loop as well, perhaps after the pin is
    // already connected to the second, hence a wait and not a plain check.
    EXPECT_TRUE(runUntil(io, [&] { return !first.newestIsOpen(); }));
    // The one line is the new handshake: re-pointing sends nothing else to the new station.
    EXPECT_EQ(second.lines.size(), 1u);
}

TEST_F(OutboundPinTest, ReconnectsAfterTheStationRestarts) {
    auto station = std::make_unique<FakeStation>(io);
    // Kept because the station object is about to go. The second one must listen on the same port,
    // as the pin is not pointed again and has to find it by its own retries.
    const uint16_t port = station->port();
    point(port);
    ASSERT_TRUE(runUntil(io, [&] { return pin.isConnected(); }));
    station.reset();
    ASSERT_TRUE(runUntil(io, [&] { return sink.count("disconnected") == 1; }));
    // A few attempts fail while the station is down.
    test::runFor(io, 60ms);
    EXPECT_FALSE(pin.isConnected());
    station = std::make_unique<FakeStation>(io, port);
    ASSERT_TRUE(runUntil(io, [&] { return pin.isConnected(); }));
    EXPECT_EQ(sink.events, (std::vector<std::string>{"connected", "disconnected", "connected"}));
    // Once the new link has proved stable, its loss retries at the first delay again.
    test::runFor(io, options.stableLinkTime + 20ms);
    station.reset();
    ASSERT_TRUE(runUntil(io, [&] { return sink.count("disconnected") == 2; }));
    // The loss has already used the first delay, 10 ms, for the retry now pending, so the one
    // after it is 20 ms. Had the failures during the restart still counted, the value would have
    // been further along, up to the 40 ms cap.
    EXPECT_EQ(pin.nextRetryDelay(), options.firstRetryDelay * 2);
}

TEST_F(OutboundPinTest, ALinkDroppedRightAfterItsOkKeepsTheDelaysGrowing) {
    FakeStation station(io, 0, FakeStation::Answer::OkThenHangup);
    std::vector<long> delays;
    // Sampled at the moment of accepting, before the attempt has failed, so each entry is the
    // delay that will follow this attempt. The first is therefore 10 and not 20.
    station.onAccept = [&] { delays.push_back(static_cast<long>(pin.nextRetryDelay().count())); };
    point(station.port());
    ASSERT_TRUE(runUntil(io, [&] { return delays.size() == 5; }));
    // An @ok alone does not reset the delays: each link ends well before the 100 ms of
    // stableLinkTime, so the row is the same as for a station that hangs up without answering.
    EXPECT_EQ(delays, (std::vector<long>{10, 20, 40, 40, 40}));
}

TEST_F(OutboundPinTest, RetryDelaysDoubleUpToTheCap) {
    FakeStation station(io, 0, FakeStation::Answer::Hangup);
    std::vector<long> delays;
    station.onAccept = [&] { delays.push_back(static_cast<long>(pin.nextRetryDelay().count())); };
    point(station.port());
    ASSERT_TRUE(runUntil(io, [&] { return delays.size() == 5; }));
    EXPECT_EQ(delays, (std::vector<long>{10, 20, 40, 40, 40}));
    // A link that never opened is not reported as lost either: the sink hears nothing of failed
    // attempts.
    EXPECT_TRUE(sink.events.empty());
}

TEST_F(OutboundPinTest, NeverConnectsWhereTheLinkIsRefusedOrUnanswered) {
    const struct {
        FakeStation::Answer answer;
        const char* why;
    } cases[] = {
        {FakeStation::Answer::Refuse, "@error for a bad token"},
        {FakeStation::Answer::Silent, "no answer: the attempt times out"},
    };
    // The pin is shared by the cases, so the second one also re-points a pin that is still
    // retrying the first station's port.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        FakeStation station(io, 0, c.answer);
        point(station.port());
        // It keeps trying, each time with a fresh @open.
        ASSERT_TRUE(runUntil(io, [&] { return station.lines.size() >= 2; }));
        // A retry repeats the same token and arguments. In the silent case the second line can
        // come only after the first attempt has run out its 200 ms.
        EXPECT_EQ(station.lines[1], station.lines[0]);
        EXPECT_TRUE(sink.events.empty());
        EXPECT_FALSE(pin.isConnected());
    }
}

TEST_F(OutboundPinTest, BadInputFromTheStationDropsTheLinkAndReconnects) {
    // In the first case "vf:Bad " takes seven columns, so the control byte is at column 8,
    // counting from one. The told text is looked for in the line as the station received it, where
    // the backslash before x01 is itself escaped, hence two of them.
    const struct {
        const char* line;
        const char* why;
        const char* told; // what the station is told in @error, or null for nothing
    } cases[] = {
        {"vf:Bad \x01", "garbage: dropped by the connection", "byte \\\\x01 at column 8"},
        {R"(@error "shutting\x0adown")", "the station's last word, with a line break", nullptr},
        {"@ok", "a second @ok", nullptr},
        {"host-found-fault", "the owner finds a line that does not decode", "line does not decode"},
    };
    FakeStation station(io);
    point(station.port());
    ASSERT_TRUE(runUntil(io, [&] { return pin.isConnected(); }));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The link stays up from case to case, so the events are cleared to make the counts below
        // belong to this case alone.
        sink.events.clear();
        test::LogCapture log;
        station.send(c.line);
        if (std::string_view(c.line) == "host-found-fault") {
            // This line is well formed for the connection and reaches the sink as an ordinary
            // event. The test then plays the owner, who finds the fault and calls fail().
            ASSERT_TRUE(runUntil(io, [&] { return !sink.events.empty(); }));
            sink.insideCall = true;
            pin.fail("line does not decode");
            sink.insideCall = false;
        }
        // After the clear, one "connected" can only be the link opened anew, so the drop and the
        // retry have both happened by then.
        ASSERT_TRUE(runUntil(io, [&] { return sink.count("connected") == 1; }));
        EXPECT_EQ(sink.count("disconnected"), 1u);
        if (c.told != nullptr) {
            // The station's lines pile up over the cases, but the told texts differ, so an @error
            // from an earlier case cannot satisfy a later one.
            EXPECT_TRUE(std::any_of(station.lines.begin(), station.lines.end(),
                                    [&](const std::string& line) {
                                        return line.starts_with("@error ") &&
                                               line.find(c.told) != std::string::npos;
                                    }))
                << "the station was not told why";
        }
        EXPECT_FALSE(sink.nested);
        EXPECT_TRUE(log.contains("ERROR"));
        // The @error case carries an escaped line break. Were it decoded and logged raw, one
        // record would spread over two lines, so no captured line may contain a break.
        for (const std::string& line : log.lines())
            EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    }
}

TEST_F(OutboundPinTest, TheTokenNeverReachesTheLog) {
    test::LogCapture log;
    FakeStation station(io, 0, FakeStation::Answer::Refuse);
    sink.insideCall = true;
    // Called directly, as point() of the fixture has no way to pass another token; the span is
    // therefore marked by hand.
    pin.point(addressOf(station.port(), "pin-secret-42"));
    sink.insideCall = false;
    ASSERT_TRUE(runUntil(io, [&] { return station.lines.size() >= 2; }));
    // Shows that the token really went out. Without this the check on the log would also pass if
    // the token had never been used.
    EXPECT_NE(station.lines[0].find("pin-secret-42"), std::string::npos);
    EXPECT_FALSE(log.contains("pin-secret-42"));
    EXPECT_TRUE(log.contains("refused the link: bad token"));
}

TEST_F(OutboundPinTest, AnAddressWithoutAPortChangesNothing) {
    FakeStation station(io);
    point(station.port());
    ASSERT_TRUE(runUntil(io, [&] { return pin.isConnected(); }));
    CmdHost bad = addressOf(0);
    EXPECT_FALSE(pin.point(bad));
    // The port is good this time and only the host is empty, so each half of the address is tried
    // on its own.
    bad = addressOf(station.port());
    bad.host.clear();
    EXPECT_FALSE(pin.point(bad));
    // A link closed by mistake would show only through the loop, so it runs for a while before the
    // state is checked.
    test::runFor(io, 30ms);
    EXPECT_TRUE(pin.isConnected());
    EXPECT_EQ(sink.events, std::vector<std::string>{"connected"});
}

} // namespace
} // namespace kx::net
