// The endpoint templates and the platform's ServiceEndpoint defaults, driven
// through a one-command test protocol and a shell that records what it is told.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Switchyard/CmdComposer.h"
#include "Switchyard/CmdParser.h"
#include "Switchyard/SwitchyardJr.h"
#include "support/CmdTestSupport.h"

namespace kx {
namespace {

using test::deliver;
using test::expectAssertion;

// A protocol of one operation whose default passes it on to the delegate.
class TestProtocol : public CmdHandler {
public:
    // A subclass must override this or Ping: the default Ping goes straight through the pointer
    // returned here without checking for null.
    virtual TestProtocol* getDelegate() { return nullptr; }
    virtual void Ping(const char* text) { getDelegate()->Ping(text); }
};

// The far end of every road: records what reached it.
class PingRecorder : public TestProtocol {
public:
    // Decodes nothing. Calls arrive as plain Ping calls, after a proxy or an endpoint has dealt
    // with the command line.
    bool handleCmd(CmdParser*) override { return false; }
    // Stores a copy, because the text may point into a parser that is gone when the test looks at
    // pings.
    void Ping(const char* text) override { pings.emplace_back(text); }
    std::vector<std::string> pings;
};

// Composing and decoding proxy of TestProtocol.
class TestProtocolImpl : public TestProtocol {
public:
    TestProtocolImpl(ISwitchyard* shell, TestProtocol* delegate, std::string prefix)
        : shell_(shell), delegate_(delegate), prefix_(std::move(prefix)) {}

    TestProtocol* getDelegate() override { return delegate_; }
    // Outbound half: turns the call into a command line and hands it to the shell. The composer is
    // the shell's, so the prefix is set on each call instead of being relied on from the last one,
    // and it must be set before beginCmd builds the word.
    void Ping(const char* text) override {
        CmdComposer* composer = shell_->getComposer();
        composer->setPrefix(prefix_.c_str());
        composer->beginCmd("Ping");
        composer->writeStr(text);
        composer->endCmd();
        shell_->sendCmd(composer);
    }
    // Inbound half. A command with another prefix keeps it in getLastCmd and so does not compare
    // equal: with the prefix x:, both y:Ping and x:Other return false before a token is read.
    bool handleCmd(CmdParser* parser) override {
        if (std::string_view(parser->getLastCmd(prefix_.c_str())) != "Ping")
            return false;
        // Calls the delegate and not this object's own Ping, which would send the command back
        // out.
        delegate_->Ping(parser->getStr());
        return true;
    }
    const std::string& prefix() const { return prefix_; }

private:
    ISwitchyard* shell_;     // not owned; outlives this
    TestProtocol* delegate_; // not owned; outlives this
    std::string prefix_;
};

// An endpoint class as a service would write one, with its members in view.
class TestEndpoint : public ConnectionManagedEndpointBaseT<TestProtocol> {
public:
    explicit TestEndpoint(TestProtocol* delegate) : delegate_(delegate) {}

    // Makes the proxy that serves both directions: outbound calls go through protocol, and decoded
    // commands go to getInbound(), the endpoint itself. impl owns the proxy and protocol only
    // borrows it. The check comes before any assignment, so a refused second connect leaves the
    // first connection whole.
    void shellConnectEx(ISwitchyard* newShell, const char* prefix) override {
        if (protocol != nullptr)
            KX_SWITCHYARDJR_ASSERT(protocol == 0 && "Already connected");
        shell = newShell;
        impl = std::make_unique<TestProtocolImpl>(newShell, getInbound(), prefix ? prefix : "t:");
        protocol = impl.get();
    }
    TestProtocol* getDelegate() override { return delegate_; }
    void onConnected() override { ++connected; }
    void onDisconnected() override { ++disconnected; }

    // The downcast holds because shellConnectEx, where this class sets impl, puts nothing but a
    // TestProtocolImpl there. With no shell connection the result is null.
    TestProtocolImpl* proxy() const { return static_cast<TestProtocolImpl*>(impl.get()); }
    TestProtocol* outboundMember() const { return protocol; }
    ISwitchyard* shellMember() const { return shell; }
    ServiceEndpoint* peerMember() const { return peer; }
    // True for a new endpoint and again after a disconnect, when proxy, outbound side, shell and
    // peer are all cleared.
    bool isMade() const { return !impl && !protocol && !shell && !peer; }

    int connected = 0;
    int disconnected = 0;

private:
    TestProtocol* delegate_; // not owned; outlives this
};

// A protocol no TestEndpoint speaks, and an endpoint of it that leaves
// shellConnectEx to the platform.
class OtherProtocol : public CmdHandler {};
class OtherEndpoint : public SimpleEndpointBaseT<OtherProtocol> {};

// Members are destroyed in reverse order, so the endpoints go before the shell and the recorders
// they point to. Keep them declared last. GoogleTest builds a new fixture for each test, so the
// notice counters start at 0.
class EndpointTest : public ::testing::Test {
protected:
    PingRecorder service;
    PingRecorder otherService;
    test::RecordingSwitchyard shell;
    TestEndpoint endpoint{&service};
    TestEndpoint other{&otherService};
};

TEST_F(EndpointTest, MadeEndpointHasNoOutboundAndTakesNoCommand) {
    EXPECT_TRUE(endpoint.isMade());
    expectAssertion([&] { endpoint.getOutbound(); }, "protocol && \"Not connected yet\"",
                    "SwitchyardJr");
    EXPECT_FALSE(deliver(endpoint, "t:Ping \"x\""));
    EXPECT_EQ(endpoint.getHandler(), static_cast<TestProtocol*>(&endpoint));
    EXPECT_EQ(endpoint.getInbound(), static_cast<TestProtocol*>(&endpoint));
}

// Follows one endpoint through connect, traffic in both directions, refused reconnects, disconnect
// and a second connect.
TEST_F(EndpointTest, ShellConnectedEndpointSendsAndReceivesThroughItsProxy) {
    endpoint.shellConnectEx(&shell, "x:");
    ASSERT_NE(endpoint.proxy(), nullptr);
    EXPECT_EQ(endpoint.outboundMember(), endpoint.proxy());
    EXPECT_EQ(endpoint.shellMember(), &shell);
    EXPECT_EQ(endpoint.connected, 0) << "the connected notice comes as an event";

    endpoint.getOutbound()->Ping("out");
    EXPECT_EQ(shell.lines, std::vector<std::string>{"x:Ping \"out\""});

    // Inbound: proxy -> the endpoint's own face -> its delegate.
    EXPECT_TRUE(deliver(endpoint, "x:Ping \"in\""));
    EXPECT_EQ(service.pings, std::vector<std::string>{"in"});
    EXPECT_FALSE(deliver(endpoint, "x:Other"));

    // Remembered to show that neither refused attempt replaces the proxy or leaves a peer behind.
    TestProtocolImpl* first = endpoint.proxy();
    expectAssertion([&] { endpoint.shellConnectEx(&shell, "y:"); },
                    "protocol == 0 && \"Already connected\"", "SwitchyardJr");
    expectAssertion([&] { endpoint.attachPeer(&other); }, "protocol == 0 && \"Already connected\"",
                    "SwitchyardJr");
    EXPECT_EQ(endpoint.proxy(), first);
    EXPECT_EQ(endpoint.getOutbound(), first);
    EXPECT_EQ(endpoint.peerMember(), nullptr);

    // Besides clearing the members, this detaches the endpoint from the shell once and raises the
    // notice directly, without waiting for an event.
    endpoint.disconnect();
    EXPECT_TRUE(endpoint.isMade());
    EXPECT_EQ(shell.detached, std::vector<CmdHandler*>{static_cast<TestProtocol*>(&endpoint)});
    EXPECT_EQ(endpoint.disconnected, 1);

    endpoint.shellConnect(&shell);
    ASSERT_NE(endpoint.proxy(), nullptr);
    EXPECT_EQ(endpoint.proxy()->prefix(), "t:") << "shellConnect takes the default prefix";
}

// Between peers there is no proxy and no command line: the outbound side of one endpoint is the
// other endpoint itself. A Ping to it runs the default of TestProtocol there and ends at that
// endpoint's delegate, so "to other" lands in otherService.
TEST_F(EndpointTest, PeersConnectBothWaysAndOneDisconnectParksBoth) {
    endpoint.directConnect(&other);
    EXPECT_EQ(endpoint.outboundMember(), static_cast<TestProtocol*>(&other));
    EXPECT_EQ(other.outboundMember(), static_cast<TestProtocol*>(&endpoint));
    EXPECT_EQ(endpoint.peerMember(), &other);
    EXPECT_EQ(endpoint.proxy(), nullptr);
    EXPECT_EQ(endpoint.connected, 1);
    EXPECT_EQ(other.connected, 1);

    endpoint.getOutbound()->Ping("to other");
    other.getOutbound()->Ping("to endpoint");
    EXPECT_EQ(otherService.pings, std::vector<std::string>{"to other"});
    EXPECT_EQ(service.pings, std::vector<std::string>{"to endpoint"});

    // Called on the side that did not start the connection, yet it clears both. Each side counts
    // one notice, and the shell, which had no part in this, sees no detach.
    other.disconnect();
    EXPECT_TRUE(endpoint.isMade());
    EXPECT_TRUE(other.isMade());
    EXPECT_EQ(endpoint.disconnected, 1);
    EXPECT_EQ(other.disconnected, 1) << "not again for the peer's call back";
    EXPECT_TRUE(shell.detached.empty());

    endpoint.attachPeer(&other);
    EXPECT_EQ(endpoint.getOutbound(), static_cast<TestProtocol*>(&other)) << "connects again";
}

TEST_F(EndpointTest, NoticesComeWithEventsAndChangeNoMember) {
    endpoint.disconnect();
    EXPECT_EQ(endpoint.disconnected, 1) << "raised also when nothing was connected";

    endpoint.shellConnectEx(&shell, nullptr);
    TestProtocolImpl* proxy = endpoint.proxy();
    // The counts are running totals. disconnected starts at 1 from the call above, goes to 2 with
    // the second event, and the two other kinds change neither.
    const struct {
        int kind;
        int connected, disconnected;
    } events[] = {{kCmdEventConnected, 1, 1}, {kCmdEventDisconnected, 1, 2}, {3, 1, 2}, {0, 1, 2}};
    for (const auto& e : events) {
        SCOPED_TRACE(e.kind);
        test::KindEvent event(e.kind);
        // False also for the two kinds that raised a notice, so the return value does not say
        // whether the endpoint acted on the event.
        EXPECT_FALSE(endpoint.handleEvent(&event));
        EXPECT_EQ(endpoint.connected, e.connected);
        EXPECT_EQ(endpoint.disconnected, e.disconnected);
        EXPECT_EQ(endpoint.proxy(), proxy);
        EXPECT_EQ(endpoint.getOutbound(), proxy);
        EXPECT_EQ(endpoint.shellMember(), &shell);
    }
    EXPECT_TRUE(shell.detached.empty());
}

// The peer's protocol is checked before anything is stored, so the refused endpoint is still as
// new and no connected notice is raised.
TEST_F(EndpointTest, PeerOfAnotherProtocolIsRefused) {
    OtherEndpoint stranger;
    expectAssertion([&] { endpoint.attachPeer(&stranger); },
                    "peerProtocol && \"Peer speaks another protocol\"", "SwitchyardJr");
    EXPECT_TRUE(endpoint.isMade());
    EXPECT_EQ(endpoint.connected, 0);
}

// An endpoint without its own shellConnectEx cannot be connected to a shell: both calls end in the
// same assertion, raised by Switchyard and not by SwitchyardJr. Binding to a shell is allowed but
// does not count as a connection.
TEST_F(EndpointTest, PlatformDefaultsOfServiceEndpoint) {
    OtherEndpoint plain;
    expectAssertion([&] { plain.shellConnect(&shell); },
                    "0 && \"No composing proxy for this endpoint\"", "Switchyard");
    expectAssertion([&] { plain.shellConnectEx(&shell, "o:"); },
                    "0 && \"No composing proxy for this endpoint\"", "Switchyard");
    plain.bindToShell(&shell, "Plain");
    EXPECT_FALSE(plain.isConnected());
    test::KindEvent event(kCmdEventConnected);
    EXPECT_FALSE(plain.handleEvent(&event)) << "CmdHandler's default";
}

} // namespace
} // namespace kx
