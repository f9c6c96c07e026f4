// The socket service as the module drives it: "as:" command lines decoded
// onto it point pins, wired endpoints hear of their pin, bad requests change
// nothing, and the operations it does not offer are only logged.
#include "net/AsyncSocketService.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Basekit/AssertionException.h"
#include "FakeStation.h"
#include "LoopTestSupport.h"
#include "net/PinSink.h"
#include "support/ProxyTestHarness.h"

namespace kx::net {
namespace {

using test::FakeStation;
using test::runUntil;

using test::CountingSink;

// Drives the socket service with command lines and watches the results at a fake station on
// loopback, in the wired sinks and in the log. A line goes through the proxy, which decodes it and
// calls the service; connecting and traffic then need the io_context to run, so the tests wait for
// them with runUntil. The proxy is given pointers to the shell and the service and is declared
// after both, so it is destroyed before them.
class AsyncSocketServiceTest : public ::testing::Test {
protected:
    // Hands a command line to the service as the shell would.
    void deliver(const std::string& line) { ASSERT_TRUE(test::deliver(*proxy, line)); }

    std::string pointLine(const char* pin, uint16_t port) {
        return "as:SetOutboundAddr \"" + std::string(pin) + "\" \"127.0.0.1\" " +
               std::to_string(port) + R"( "PinCtrl" "" "" "")";
    }

    boost::asio::io_context io;
    AsyncSocketService service{io};
    test::RecordingSwitchyard shell;
    std::unique_ptr<AsyncSocketServiceCtrlIntf> proxy =
        Switchyard_createAsyncSocketServiceCtrlIntfImpl(&shell, &service, "as:");
};

TEST_F(AsyncSocketServiceTest, SetOutboundAddrConnectsTheWiredPin) {
    FakeStation station(io);
    CountingSink gate;
    CountingSink front;
    service.wire("Outbound.Gate", &gate);
    deliver(pointLine("Outbound.Gate", station.port()));
    ASSERT_TRUE(runUntil(io, [&] { return gate.connected == 1; }));
    service.send("Outbound.Gate", R"(vf:StopTour "VidframeMain")");
    station.send(R"(vf:OnDisplayEvent 0 "3x3" "Gate.LayoutChange")");
    // The station records two lines because the pin's opening link line comes first; the command
    // sent above is therefore lines[1].
    ASSERT_TRUE(runUntil(io, [&] { return station.lines.size() == 2 && gate.lines.size() == 1; }));
    EXPECT_EQ(station.lines[1], R"(vf:StopTour "VidframeMain")");

    // Wired while the link is open: told at once, from the loop.
    service.wire("Outbound.Gate", &front);
    // Still 0 right after wire() returns: the sink is called from the loop, not from inside the
    // caller's own call.
    EXPECT_EQ(front.connected, 0);
    ASSERT_TRUE(runUntil(io, [&] { return front.connected == 1; }));
    // Handing the pin to another sink does not count as a disconnect for the earlier one, as the
    // link itself stays up.
    EXPECT_EQ(gate.disconnected, 0);
    EXPECT_EQ(service.findPin("Outbound.Other"), nullptr);
}

TEST_F(AsyncSocketServiceTest, BadAddressesAreRefusedNamingTheFieldAndChangeNothing) {
    const struct {
        std::string line;
        const char* field;
        const char* why;
    } cases[] = {
        {R"(as:SetOutboundAddr "" "127.0.0.1" 7001 "PinCtrl" "" "" "")", "pinName", "no pin name"},
        {R"(as:SetOutboundAddr "Outbound.Gate" "127.0.0.1" 0 "PinCtrl" "" "" "")", "port 0",
         "port 0"},
        {R"(as:SetOutboundAddr "Outbound.Gate" "127.0.0.1" -1 "PinCtrl" "" "" "")", "port -1",
         "a negative port"},
        {R"(as:SetOutboundAddr "Outbound.Gate" "127.0.0.1" 70000 "PinCtrl" "" "" "")", "port 70000",
         "port too high"},
        {R"(as:SetOutboundAddr "Outbound.Gate" "" 7001 "PinCtrl" "" "" "")", "host", "no host"},
    };
    // The numeric cases matter because a port has 16 bits: cut down unchecked, 70000 would become
    // 4464 and -1 would become 65535, both usable ports.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        try {
            test::deliver(*proxy, c.line);
            ADD_FAILURE() << "accepted";
        } catch (const AssertionException& e) {
            EXPECT_NE(e.getText().find(c.field), std::string::npos) << e.getText();
        }
        // The refusal has to come before a pin is created, or a bad request would leave one
        // behind.
        EXPECT_EQ(service.findPin("Outbound.Gate"), nullptr);
    }
}

TEST_F(AsyncSocketServiceTest, OperationsNotOfferedAreOnlyLogged) {
    test::LogCapture log;
    deliver(R"(as:BindInboundEndpoint "In" "Ctrl")");
    deliver("as:EnableListenPort 7001 1");
    deliver("as:CreateAsyncSocketServer 7001 5 0");
    deliver(R"(as:SetParameter "x" 1)");
    // Four commands, four log lines: each is logged once, and none of them throws or logs anything
    // more.
    EXPECT_EQ(log.lines().size(), 4u);
    EXPECT_TRUE(log.contains("WARN BindInboundEndpoint is not supported"));
}

} // namespace
} // namespace kx::net
