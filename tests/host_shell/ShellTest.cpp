// The shell wiring two services through itself: both endpoints hear that they
// are connected on a later turn of the loop, and that they are disconnected
// when either service goes.
#include "shell/Shell.h"

#include <memory>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include "Switchyard/AsyncSocketServiceCtrlIntf.h"
#include "Switchyard/CmdService.h"
#include "Switchyard/SwitchyardJr.h"

namespace kx::host {
namespace {

// A connection-managed endpoint that records its notices.
class ProbeEndpoint final : public ConnectionManagedEndpointBaseT<AsyncSocketServiceCtrlIntf> {
public:
    explicit ProbeEndpoint(std::vector<std::string>& notices) : notices(notices) {}

    void shellConnectEx(ISwitchyard* newShell, const char* prefix) override {
        impl = Switchyard_createAsyncSocketServiceCtrlIntfImpl(newShell, getInbound(),
                                                               prefix ? prefix : "as:");
        shell = newShell;
        protocol = impl.get();
    }
    void onConnected() override { notices.push_back("connected"); }
    void onDisconnected() override { notices.push_back("disconnected"); }

    std::vector<std::string>& notices; // not owned; the test outlives the shell
};

class ProbeService final : public CmdService {
public:
    explicit ProbeService(std::vector<std::string>& notices) : endpoint(notices) {}
    ServiceEndpoint* createEndpoint(const char*) override { return &endpoint; }
    ProbeEndpoint endpoint;
};

// Two probe services "a" and "b", their Ctrl endpoints wired through the shell.
class ShellLinkTest : public ::testing::Test {
protected:
    ShellLinkTest() {
        shell.addBuiltinClass(
            "Probe", [this](Shell&, const std::string& name, const ServiceOptions&) {
                return std::make_unique<ProbeService>(name == "a" ? first : second);
            });
        shell.createService("a", kHostModule, "Probe");
        shell.createService("b", kHostModule, "Probe");
        shell.connectThroughShell(EndpointRef::parse("a.Ctrl"), EndpointRef::parse("b.Ctrl"));
    }
    ~ShellLinkTest() override { shell.shutdown(); }

    boost::asio::io_context loop;
    std::vector<std::string> first;
    std::vector<std::string> second;
    Shell shell{loop};
};

TEST_F(ShellLinkTest, RaisesItsConnectionEventsOnBothSides) {
    EXPECT_TRUE(first.empty()) << "no notice from inside the wiring call";
    loop.run_for(std::chrono::milliseconds(200));
    EXPECT_EQ(first, std::vector<std::string>{"connected"});
    EXPECT_EQ(second, std::vector<std::string>{"connected"});

    shell.destroyService("a");
    EXPECT_EQ(first, (std::vector<std::string>{"connected", "disconnected"}));
    EXPECT_EQ(second, (std::vector<std::string>{"connected", "disconnected"}));
}

TEST_F(ShellLinkTest, TornDownBeforeItsEventsRunSaysNothingMore) {
    shell.destroyService("a");
    loop.run_for(std::chrono::milliseconds(200));
    EXPECT_EQ(first, std::vector<std::string>{"disconnected"});
    EXPECT_EQ(second, std::vector<std::string>{"disconnected"});
}

} // namespace
} // namespace kx::host
