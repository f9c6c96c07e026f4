// Pads of an in-process host against real vidframe-station processes: the road
// of one pad, layouts, monitor switching, a station that dies and comes back,
// and a station that talks garbage.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "LogCapture.h"
#include "PadHost.h"
#include "StationProcess.h"
#include "demo/DropPayload.h"

namespace kx::systemtest {
namespace {

using nlohmann::json;

// The pad's layout block mirrors the station's grid once it has reported it.
bool gridIs(PadHost& host, const std::string& pad, int x, int y) {
    // A missing block counts as no match rather than a failure, so this can be polled with
    // runUntil before the pad has its layout block.
    const auto* block = host.model().find(pad + ".MonitorPattern");
    return block != nullptr && block->grid().x == x && block->grid().y == y;
}

// Holds while the station's pattern set satisfies the check; polls the
// station (a separate process) between turns of the host's loop.
bool stationShows(PadHost& host, const StationProcess& station,
                  const std::function<bool(const json&)>& check) {
    // The set is fetched anew on each poll. The object test has to come before the check, because
    // the checks index a const json by key, which throws on anything but an object.
    return host.runUntil([&] {
        const json set = station.mainSet();
        return set.is_object() && check(set);
    });
}

// Compares the whole cookie, which in these tests is the pad's name and the event joined by a dot,
// such as "Gate.LayoutChange". An empty list gives false.
bool subscribed(const json& set, const std::string& cookie) {
    for (const auto& s : set["subscriptions"])
        if (s["cookie"] == cookie)
            return true;
    return false;
}

// Each test gets its own station process and its own host, so layouts, drops and subscriptions
// never carry over from one test to the next.
class PadOnStation : public ::testing::Test {
protected:
    // Declared before the host so that it outlives it: members are destroyed in reverse order, and
    // the host goes while its station is still there.
    StationProcess lobby{"lobby-token"};
    PadHost host;

    // The check sits in SetUp and not in a constructor because a fatal failure here keeps the test
    // body from running against a station that never came up.
    void SetUp() override { ASSERT_TRUE(lobby.isUp()) << lobby.errorOutput(); }
};

// The seek button names no window. That the seek ends up at D4 shows that the drop alone made D4
// the window the pad's buttons act on.
TEST_F(PadOnStation, RoadOfOnePadDropsAtD4AndSeeksIt) {
    host.addPad("Gate");
    host.addMonitor("Gate", "Lobby", lobby.port(), lobby.token());
    ASSERT_TRUE(host.waitConnected("Gate"));
    EXPECT_EQ(host.model().find("Gate.TopBar")->text(),
              "Lobby - 127.0.0.1, " + std::to_string(lobby.port()));
    // The station's first layout report arranges the pad's grid.
    ASSERT_TRUE(host.runUntil([&] { return gridIs(host, "Gate", 2, 2); }));

    host.operatorActions().drop(
        "Gate.LayoutD4", "CamDataDrop",
        host::buildDropPayload(DropKind::Camera, {{"sourceNo", "2"}, {"address", "127.0.0.9"}}));
    // The click below depends on D4 being the active window, so the test waits for that style
    // before it goes on.
    ASSERT_TRUE(
        host.runUntil([&] { return host.hasStyle("Gate.LayoutD4", "SD_ActiveDisplayWindow"); }));
    host.operatorActions().click("Gate.BtnBkwd5min");
    host.settle();

    // A null lastSeek means that the camera is there but no seek has reached it. Waiting for a
    // value covers both the drop and the click.
    ASSERT_TRUE(stationShows(host, lobby, [](const json& set) {
        const json& d4 = set["positions"]["D4"];
        return d4.is_object() && !d4["lastSeek"].is_null();
    })) << lobby.mainSet().dump();
    const json d4 = lobby.mainSet()["positions"]["D4"];
    EXPECT_EQ(d4["source"]["sourceId"], "D4");
    EXPECT_EQ(d4["source"]["address"], "127.0.0.9");
    // The drop carried the text "2"; the station reports it as a number.
    EXPECT_EQ(d4["source"]["sourceNo"], 2);
    // The drop named no quality, so this value was filled in on the way.
    EXPECT_EQ(d4["source"]["streamQuality"], "Best");
    EXPECT_EQ(d4["lastSeek"]["mode"], "Backward");
    // Five minutes back: 5 * 60 = 300, with the direction in the mode and not in the sign.
    EXPECT_EQ(d4["lastSeek"]["seconds"], 300);
}

TEST_F(PadOnStation, ExDropsCarryTheDevicesPortsAndLoginAndAlarmsSeekToTheirTime) {
    // Started before the pad exists, so the password search at the end covers the lines of the
    // whole session.
    LogCapture log;
    const std::string password = "dev1ce-pw";
    host.addPad("Gate");
    host.addMonitor("Gate", "Lobby", lobby.port(), lobby.token());
    ASSERT_TRUE(host.waitConnected("Gate"));
    ASSERT_TRUE(host.runUntil([&] { return gridIs(host, "Gate", 2, 2); }));
    const std::map<std::string, std::string> device = {
        {"sourceNo", "5"},     {"address", "10.1.1.1"},  {"cmdPort", "81"},
        {"livePort", "7000"},  {"playbackPort", "7001"}, {"userName", "op"},
        {"password", password}};
    // Adds the device's fields to those of one case. map::insert leaves keys that are already
    // present, so a field given by the case wins over the device's. With deviceType "1" the result
    // has eight fields, the device's seven and that one.
    auto with = [&](std::map<std::string, std::string> extra) {
        extra.insert(device.begin(), device.end());
        return extra;
    };
    // Only the live port differs in what is expected: all three payloads say 7000, yet D2 must
    // come out as 5050 because of its device type. The other expectations are the same for each
    // case and stand in the loop.
    const struct {
        const char* window;
        const char* position;
        DropKind kind;
        std::map<std::string, std::string> fields;
        int livePort;
    } cases[] = {
        {"Gate.LayoutD1", "D1", DropKind::CameraEx, with({}), 7000},
        // A device of type 1 is reached on its fixed live port.
        {"Gate.LayoutD2", "D2", DropKind::CameraEx, with({{"deviceType", "1"}}), 5050},
        {"Gate.LayoutD3", "D3", DropKind::AlarmEx, with({{"eventTime", "2009-03-07 08:05:00"}}),
         7000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        host.operatorActions().drop(c.window, dropLayout(c.kind).name,
                                    host::buildDropPayload(c.kind, c.fields));
        // Each case drops on a window of its own, so the position can't be there from an earlier
        // case and its presence means that this drop has arrived.
        ASSERT_TRUE(stationShows(
            host, lobby, [&](const json& set) { return set["positions"].contains(c.position); }));
        const json p = lobby.mainSet()["positions"][c.position];
        EXPECT_EQ(p["source"]["address"], "10.1.1.1");
        EXPECT_EQ(p["source"]["sourceNo"], 5);
        EXPECT_EQ(p["source"]["cmdPort"], 81);
        EXPECT_EQ(p["source"]["livePort"], c.livePort);
        EXPECT_EQ(p["source"]["playbackPort"], 7001);
        EXPECT_EQ(p["source"]["userName"], "op");
        // Only the plain text is ruled out here; the form in which the password travels is left
        // open.
        EXPECT_NE(p["source"]["password"], password);
    }
    // The alarm plays recorded video from its time, read as UTC.
    const json alarm = lobby.mainSet()["positions"]["D3"]["lastSeek"];
    EXPECT_EQ(alarm["mode"], "Absolute");
    // 2009-03-07 is day 14310 after 1970-01-01, which gives 14310 * 86400 = 1236384000, and
    // 08:05:00 adds 29100 seconds. A local time zone other than UTC would shift the result.
    EXPECT_EQ(alarm["seconds"], 1236413100);
    for (const auto& line : log.lines())
        EXPECT_EQ(line.find(password), std::string::npos) << line;
}

// Follows one setting from the dialog to the station: opening it, choosing the other option,
// applying it, and finding it in the station's report.
TEST_F(PadOnStation, WindowOwnEventsDriveTheDisplaySettingsDialog) {
    host.addPad("Gate");
    host.addMonitor("Gate", "Lobby", lobby.port(), lobby.token());
    ASSERT_TRUE(host.waitConnected("Gate"));

    host.operatorActions().click("Gate.BtnDSP");
    ASSERT_TRUE(host.runUntil([&] { return host.model().find("Gate.DSPDlg")->shown(); }));
    EXPECT_TRUE(host.model().find("Gate.DSPDlg.2x2.0")->checked);
    host.operatorActions().click("Gate.DSPDlg.2x2.1");
    // Read with no turn of the host's loop after the click, so choosing one option has to clear
    // the other within the click itself.
    EXPECT_FALSE(host.model().find("Gate.DSPDlg.2x2.0")->checked);
    host.operatorActions().click("Gate.DSPDlg.BtnApply");
    ASSERT_TRUE(host.runUntil([&] { return !host.model().find("Gate.DSPDlg")->shown(); }));
    // The dialog's closing says nothing about the station, which is another process, so its state
    // is polled separately. Option 2x2.1 was chosen, hence the 1 under "2x2".
    EXPECT_TRUE(host.runUntil([&] {
        const json report = lobby.state();
        return report.is_object() && report["patternTypeConfig"]["2x2"]["hik_throw_b_frame"] == 1;
    })) << lobby.state().dump();

    // A closed dialog is out of the operator's reach.
    EXPECT_THROW(host.operatorActions().click("Gate.DSPDlg.BtnApply"), host::WidgetActionError);
    // A double click on the top bar folds the pad to the bar's height.
    host.operatorActions().doubleClick("Gate.TopBar");
    EXPECT_TRUE(host.runUntil([&] { return host.model().find("Gate.Main")->rect.height == 36; }));
}

// No case asks for 2x2, the grid a station first reports, and no two neighbouring cases are alike.
// Each click therefore has to cause a real change and can't pass on what was there before.
TEST_F(PadOnStation, LayoutButtonChangesStationAndGridFollows) {
    host.addPad("Gate");
    host.addMonitor("Gate", "Lobby", lobby.port(), lobby.token());
    ASSERT_TRUE(host.waitConnected("Gate"));
    const struct {
        const char* button;
        const char* type;
        int cells;
    } cases[] = {{"Gate.BtnPt3", "3x3", 3}, {"Gate.BtnPt1", "1x1", 1}, {"Gate.BtnPt4", "4x4", 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        host.operatorActions().click(c.button);
        EXPECT_TRUE(stationShows(host, lobby,
                                 [&](const json& set) { return set["layoutType"] == c.type; }));
        // The pad follows only through the station's "LayoutChange" report.
        EXPECT_TRUE(host.runUntil([&] { return gridIs(host, "Gate", c.cells, c.cells); }));
    }
}

// Records every style a widget takes, to see the states a pad went through.
class StyleHistory {
public:
    // The callback hears of changes to every widget and keeps those of the named one. A change
    // that leaves the style as it was adds nothing: A, A, B, A is stored as A, B, A. It captures
    // this, so the object must not be moved or copied while subscribed.
    StyleHistory(PadHost& host, std::string widget) : widget_(std::move(widget)) {
        subscription_ = host.model().onChange([this](const host::WidgetModel::Widget& w) {
            if (w.name == widget_ && (styles.empty() || styles.back() != w.style()))
                styles.emplace_back(w.style());
        });
    }
    // Asks for order and not for adjacency: other styles may lie between the two. As the inner
    // search starts at i + 1, asking for the same style twice needs two separate entries.
    bool saw(const std::string& first, const std::string& then) const {
        for (size_t i = 0; i < styles.size(); ++i)
            if (styles[i] == first)
                for (size_t j = i + 1; j < styles.size(); ++j)
                    if (styles[j] == then)
                        return true;
        return false;
    }
    std::vector<std::string> styles;

private:
    std::string widget_;
    // Declared last so that it is the first member destroyed, while the name and the list that the
    // callback uses still exist.
    Subscription subscription_;
};

TEST_F(PadOnStation, SwitchingMonitorsReconnectsToTheOtherStation) {
    StationProcess yard("yard-token");
    ASSERT_TRUE(yard.isUp());
    host.addPad("Gate");
    host.addMonitor("Gate", "Lobby", lobby.port(), lobby.token());
    host.addMonitor("Gate", "Yard", yard.port(), yard.token());
    ASSERT_TRUE(host.waitConnected("Gate"));
    // The old station must hold the subscription before the switch; otherwise its losing the pad
    // later would prove little.
    ASSERT_TRUE(stationShows(host, lobby,
                             [](const json& set) { return subscribed(set, "Gate.LayoutChange"); }));

    // Polling for the active style alone could succeed at once, since the bar is still active from
    // Lobby. The history starts after that connection, so it needs the bar to go inactive and then
    // active again.
    StyleHistory topBar(host, "Gate.TopBar");
    // Entries count from 0 in the order they were added: 0 is Lobby, 1 is Yard.
    host.operatorActions().select("Gate.MonitorList", 1);
    ASSERT_TRUE(host.runUntil([&] { return topBar.saw("SD_InfoBar", "SD_ActiveInfoBar"); }));
    EXPECT_EQ(host.model().find("Gate.TopBar")->text(),
              "Yard - 127.0.0.1, " + std::to_string(yard.port()));
    // Subscriptions are renewed on the new station; the old one lost the pad.
    EXPECT_TRUE(stationShows(host, yard,
                             [](const json& set) { return subscribed(set, "Gate.LayoutChange"); }));
    EXPECT_TRUE(host.runUntil([&] { return lobby.state()["pads"] == 0; }));
    // What the pad sends now reaches the new station only.
    host.operatorActions().click("Gate.BtnPt3");
    EXPECT_TRUE(
        stationShows(host, yard, [](const json& set) { return set["layoutType"] == "3x3"; }));
    // Read only once Yard has taken the layout, when the click is known to have been carried out.
    EXPECT_NE(lobby.mainSet()["layoutType"], "3x3");
}

// The active window is part of what must survive: D2 is focused once before the kill and never
// again.
TEST_F(PadOnStation, StationKilledAndRestartedIsReconnectedAndResubscribed) {
    host.addPad("Gate");
    host.addMonitor("Gate", "Lobby", lobby.port(), lobby.token());
    ASSERT_TRUE(host.waitConnected("Gate"));
    host.operatorActions().focus("Gate.LayoutD2");
    host.settle();
    ASSERT_TRUE(host.hasStyle("Gate.LayoutD2", "SD_ActiveDisplayWindow"));

    const uint16_t port = lobby.port();
    lobby.kill();
    ASSERT_TRUE(host.runUntil([&] { return host.hasStyle("Gate.TopBar", "SD_InfoBar"); }));
    // Without a link the windows are disabled but still tell the active one from the rest, which
    // is how D2 can come back as active below.
    EXPECT_TRUE(host.hasStyle("Gate.LayoutD2", "SD_ActiveDisplayWindowDisabled"));
    EXPECT_TRUE(host.hasStyle("Gate.LayoutD1", "SD_DisplayWindowDisabled"));

    // Takes the same port and token, because the pad's monitor entry still names them and the pad
    // is not told of the restart.
    StationProcess restarted(lobby.token(), port);
    ASSERT_TRUE(restarted.isUp()) << restarted.errorOutput();
    // The pin retries by itself, with delays capped at a few seconds.
    ASSERT_TRUE(host.waitConnected("Gate", std::chrono::seconds(10)));
    EXPECT_TRUE(host.hasStyle("Gate.LayoutD2", "SD_ActiveDisplayWindow"));
    EXPECT_TRUE(stationShows(host, restarted,
                             [](const json& set) { return subscribed(set, "Gate.LayoutChange"); }));
}

// A station that opens links properly and then sends a line that is no command.
class GarbageStation {
public:
    // The port is left at 0, so the system picks a free one and getsockname reads it back. The
    // thread starts last, when the listener is ready for serve to use.
    GarbageStation() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            listen(listener_, 4) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            throw std::runtime_error("GarbageStation: cannot listen on loopback");
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    // The order matters: serve polls the listener until it sees the flag, so the descriptor is
    // closed only after the join. The join usually takes one 50 ms poll, but can take up to 2
    // seconds if a peer has connected and sent nothing.
    ~GarbageStation() {
        stop_ = true;
        thread_.join();
        close(listener_);
    }
    uint16_t port() const { return port_; }
    // A link counts once its first bytes have arrived, not when it is accepted.
    int linksOpened() const { return opened_; }

private:
    // Handles one peer at a time on its own thread; a further connection waits in the listen
    // backlog until the current one is closed.
    void serve() {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            // The short timeout bounds how long a stop goes unnoticed. A timeout and an error both
            // lead back to the test of the flag.
            if (poll(&p, 1, 50) <= 0)
                continue;
            const int peer = accept(listener_, nullptr, nullptr);
            if (peer < 0)
                continue;
            char buffer[4096];
            pollfd q{peer, POLLIN, 0};
            if (poll(&q, 1, 2000) > 0 && recv(peer, buffer, sizeof buffer, 0) > 0) {
                ++opened_;
                // The first line accepts the link, whatever was sent to open it. The second opens
                // a quote before 2x2 and never closes it, so the pad meets the fault only on a
                // link it takes for good.
                const std::string reply = "@ok\nvf:OnDisplayEvent 0 \"2x2\n";
                send(peer, reply.data(), reply.size(), MSG_NOSIGNAL);
                // Held open until the pad drops it.
                while (!stop_ && poll(&q, 1, 50) >= 0)
                    if ((q.revents & POLLIN) && recv(peer, buffer, sizeof buffer, 0) <= 0)
                        break;
            }
            close(peer);
        }
    }

    int listener_ = -1;
    uint16_t port_ = 0;
    // Atomic, like the counter below, because the test's thread and the serving thread both use
    // it.
    std::atomic<bool> stop_{false};
    std::atomic<int> opened_{0};
    std::thread thread_;
};

// Both pads live in one host, so Good shows whether a broken link on Bad disturbs its neighbour.
// Good is used only after Bad has failed and retried.
TEST_F(PadOnStation, GarbageFromAStationDropsThatLinkAndTheOtherPadsWork) {
    LogCapture log;
    GarbageStation garbage;
    host.addPad("Bad");
    host.addPad("Good");
    host.addMonitor("Bad", "Broken", garbage.port(), "");
    host.addMonitor("Good", "Lobby", lobby.port(), lobby.token());
    ASSERT_TRUE(host.waitConnected("Good"));

    ASSERT_TRUE(host.runUntil([&] { return log.contains("ERROR", "Outbound.Bad"); }));
    EXPECT_TRUE(host.runUntil([&] { return host.hasStyle("Bad.TopBar", "SD_InfoBar"); }));
    // The pin keeps trying: the garbage station sees a second link.
    EXPECT_TRUE(host.runUntil([&] { return garbage.linksOpened() >= 2; }));

    host.operatorActions().click("Good.BtnPt3");
    EXPECT_TRUE(
        stationShows(host, lobby, [](const json& set) { return set["layoutType"] == "3x3"; }));
    EXPECT_TRUE(host.runUntil([&] { return gridIs(host, "Good", 3, 3); }));
}

} // namespace
} // namespace kx::systemtest
