// The service object as a host sees it through the exported factory: what
// only a host that wires endpoints itself can show — services independent of
// each other, outbounds asked for before their endpoints exist or connect,
// reconnection, connection notices without a connection, and destruction
// while endpoints are still connected.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/loglevel.h>
#include <log4cplus/spi/loggingevent.h>

#include <memory>
#include <string>
#include <vector>

#include "Panelkit/PanelkitCtrlIntf.h"
#include "ScreenDeck/ScreenDeck.h"
#include "Switchyard/CmdService.h"
#include "Switchyard/ServiceEndpoint.h"
#include "support/CmdTestSupport.h"

namespace kx {
namespace {

using test::deliver;
using test::expectAssertion;
using test::KindEvent;
using test::RecordingSwitchyard;

// Collects the module's log lines as "<LEVEL> <message>" while it lives.
class LogLines {
public:
    LogLines() : logger(log4cplus::Logger::getInstance("Korvane.ScreenDeck")) {
        appender = log4cplus::SharedAppenderPtr(new Collector(lines));
        logger.setAdditivity(false);
        logger.addAppender(appender);
        logger.setLogLevel(log4cplus::DEBUG_LOG_LEVEL);
    }
    ~LogLines() { logger.removeAppender(appender); }

    std::vector<std::string> lines;

private:
    class Collector : public log4cplus::Appender {
    public:
        explicit Collector(std::vector<std::string>& lines) : lines(lines) {}
        ~Collector() override { destructorImpl(); }
        void close() override {}

    protected:
        void append(const log4cplus::spi::InternalLoggingEvent& event) override {
            lines.push_back(log4cplus::getLogLevelManager().toString(event.getLogLevel()) + " " +
                            event.getMessage());
        }

    private:
        std::vector<std::string>& lines; // not owned; outlives this
    };

    log4cplus::Logger logger;
    log4cplus::SharedAppenderPtr appender;
};

// The widget service as a peer: every widget call the module makes is
// composed into its shell's lines.
class WidgetPeer : public ServiceEndpoint {
public:
    void attachPeer(ServiceEndpoint*) override {}
    CmdHandler* getHandler() override { return commands.get(); }
    void disconnect() override {}

    RecordingSwitchyard shell;

private:
    std::unique_ptr<PanelkitCtrlIntf> commands =
        Panelkit_createPanelkitCtrlIntfImpl(&shell, nullptr, "pk:");
};

// One service with the endpoints a test connects: shell-connected ones all
// record into one shell, widget endpoints into the widget peer; the module's
// log lines are collected from the start.
class ServiceRig {
public:
    ServiceRig() : service(factory->createService("ScreenDeck", nullptr)) {}

    ServiceEndpoint* connect(const char* name) {
        ServiceEndpoint* endpoint = service->createEndpoint(name);
        if (std::string_view(name).starts_with("PkCtrl"))
            endpoint->attachPeer(&widgets);
        else
            endpoint->shellConnectEx(&shell, nullptr);
        return endpoint;
    }
    void connectAll() {
        for (const char* name : {"Ctrl", "HelperCtrl", "PkCtrl", "AsCtrl"})
            connect(name);
    }
    bool send(const char* line) {
        return deliver(*service->createEndpoint("Ctrl")->getHandler(), line);
    }

    LogLines log;
    std::unique_ptr<ICmdServiceFactory> factory = ScreenDeck_createScreenDeckServiceFactory();
    RecordingSwitchyard shell;
    WidgetPeer widgets;
    std::unique_ptr<CmdService> service;
};

constexpr const char* kWindow = R"(sd:AddScreenDeckWindow "P" 0 0 1 1 "" "")";
constexpr const char* kMonitor = R"(sd:AddMonitorInfo "P" "h" 1 "" "" "Lobby")";

TEST(ScreenDeckService, ServicesAreIndependent) {
    ServiceRig first;
    ServiceRig second;
    first.connectAll();
    second.connectAll();
    ASSERT_NE(first.service.get(), second.service.get());

    first.send(R"(sd:SetConfigStr "title_template" "first {0}")");
    for (ServiceRig* rig : {&first, &second}) {
        rig->send(kWindow);
        rig->send(kMonitor);
    }
    EXPECT_EQ(first.widgets.shell.lines.back(), R"(pk:Window_SetText "P.TopBar" "first Lobby")");
    EXPECT_EQ(second.widgets.shell.lines.back(), R"(pk:Window_SetText "P.TopBar" "Lobby - h, 1")");

    // The survivor keeps its pads and endpoints.
    first.service.reset();
    second.send(R"(sd:AddMonitorInfo "P" "h2" 2 "" "" "Hall")");
    EXPECT_EQ(second.widgets.shell.lines.back(),
              R"(pk:ComboBox_SetList "P.MonitorList" "" 1 "Hall")");
}

TEST(ScreenDeckService, SameNameGivesTheSameEndpoint) {
    ServiceRig rig;
    ServiceEndpoint* widgets = rig.service->createEndpoint("PkCtrl");
    EXPECT_EQ(rig.service->createEndpoint("PkCtrl"), widgets);
    EXPECT_NE(rig.service->createEndpoint("PkCtrlB"), widgets);
    EXPECT_NE(rig.service->createEndpoint("CtrlX"), rig.service->createEndpoint("Ctrl"));
}

TEST(ScreenDeckService, OutboundsFailUntilTheirEndpointsExistAndConnect) {
    struct Case {
        const char* why;
        std::vector<const char*> connected;
        std::vector<const char*> madeOnly;
        const char* command;
        const char* errorLine; // null: the endpoint's own assertion, no line
        const char* exceptionText;
    };
    const Case cases[] = {
        {"no widget endpoint",
         {"Ctrl", "HelperCtrl", "AsCtrl"},
         {},
         kWindow,
         "ERROR epWdgCtrl: getWdgOutbound(). PkCtrl is not connected",
         "epWdgCtrl"},
        {"no helper endpoint",
         {"Ctrl", "PkCtrl", "AsCtrl"},
         {},
         kWindow,
         "ERROR epHelperCtrl: getHelperOutbound(). HelperCtrl is not connected",
         "epHelperCtrl"},
        {"widget endpoint made, not connected",
         {"Ctrl", "HelperCtrl", "AsCtrl"},
         {"PkCtrl"},
         kWindow,
         nullptr,
         "protocol && \"Not connected yet\""},
        {"no socket endpoint",
         {"Ctrl", "HelperCtrl", "PkCtrl"},
         {},
         kMonitor,
         "ERROR epAsCtrl: getAsOutbound(). AsCtrl is not connected",
         "epAsCtrl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ServiceRig rig;
        for (const char* name : c.connected)
            rig.connect(name);
        for (const char* name : c.madeOnly)
            rig.service->createEndpoint(name);
        if (c.command == kMonitor)
            rig.send(kWindow);
        rig.log.lines.clear();
        expectAssertion<CmdProtocolAssertionException>([&] { rig.send(c.command); },
                                                       c.exceptionText);
        if (c.errorLine != nullptr)
            EXPECT_THAT(rig.log.lines, testing::Contains(c.errorLine));
        else
            EXPECT_THAT(rig.log.lines,
                        testing::Not(testing::Contains(testing::StartsWith("ERROR"))));
    }
}

TEST(ScreenDeckService, ControlEndpointReconnectsWithANewProxy) {
    ServiceRig rig;
    ServiceEndpoint* control = rig.connect("Ctrl");
    const char* line = R"(alt:SetConfigStr "default_pattern" "X")";
    expectAssertion<CmdProtocolAssertionException>(
        [&] { control->shellConnectEx(&rig.shell, "alt:"); },
        "protocol == 0 && \"Already connected\"", "ScreenDeck\\ScreenDeck");
    // Still the first proxy: the other prefix is not its own.
    EXPECT_FALSE(deliver(*control->getHandler(), line));

    control->disconnect();
    EXPECT_FALSE(deliver(*control->getHandler(), R"(sd:SetConfigStr "default_pattern" "X")"));
    control->shellConnectEx(&rig.shell, "alt:");
    EXPECT_TRUE(deliver(*control->getHandler(), line));
}

TEST(ScreenDeckService, VideoBoxNoticesNeedNoConnection) {
    ServiceRig rig;
    ServiceEndpoint* box = rig.service->createEndpoint("VfCtrl.Ghost");
    // A disconnect of an endpoint never connected still raises the notice.
    box->disconnect();
    for (int kind : {1, 2, 3})
        EXPECT_FALSE(box->getHandler()->handleEvent(std::make_unique<KindEvent>(kind).get()));
    EXPECT_THAT(rig.log.lines,
                testing::ElementsAre("WARN getHandlerByCookie(): SdHandler not found: Ghost",
                                     "DEBUG ScreenDeckVidframeCtrl disconnected",
                                     "WARN getHandlerByCookie(): SdHandler not found: Ghost",
                                     "DEBUG ScreenDeckVidframeCtrl connected",
                                     "WARN getHandlerByCookie(): SdHandler not found: Ghost",
                                     "DEBUG ScreenDeckVidframeCtrl disconnected"));
}

TEST(ScreenDeckService, DestroyedWhileConnectedSendsNothing) {
    ServiceRig rig;
    rig.connectAll();
    rig.send(kWindow);
    rig.send(kMonitor);
    ServiceEndpoint* box = rig.connect("VfCtrl.P");
    KindEvent connected(1);
    box->getHandler()->handleEvent(&connected); // the "vf:" entry refers to it
    const size_t shellLines = rig.shell.lines.size();
    const size_t widgetLines = rig.widgets.shell.lines.size();

    rig.log.lines.clear();
    // The owning entry destroys the endpoint once; the connection entry only
    // refers to it (a second destruction would fail under the sanitizers).
    rig.service.reset();
    EXPECT_THAT(rig.log.lines, testing::ElementsAre("DEBUG ~ScreenDeckServiceObj(): here"));
    EXPECT_EQ(rig.shell.lines.size(), shellLines);
    EXPECT_EQ(rig.widgets.shell.lines.size(), widgetLines);
}

} // namespace
} // namespace kx
