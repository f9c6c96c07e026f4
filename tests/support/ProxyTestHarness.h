// Test support for the composing and decoding proxies of command protocols: a
// harness that sends a call through one proxy and hands the line to another
// whose delegate composes again whatever reaches it (so a test sees both the
// wire form and the call the receiving side made), and the checks every
// protocol's tests share.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CmdTestSupport.h"

namespace kx::test {

template <class Intf>
using ProxyFactory = std::unique_ptr<Intf> (*)(ISwitchyard*, Intf*, const char*);

// Three proxies of one protocol over recording shells: sender composes into
// sent; receiver decodes the lines handed to it and applies them to echo,
// which composes each call it gets into applied.
template <class Intf> class ProxyHarness {
public:
    ProxyHarness(ProxyFactory<Intf> make, const char* prefix)
        : sender(make(&sent, nullptr, prefix)), echo(make(&applied, nullptr, prefix)),
          receiver(make(&unused, echo.get(), prefix)) {}

    RecordingSwitchyard sent;
    RecordingSwitchyard applied;
    RecordingSwitchyard unused;
    std::unique_ptr<Intf> sender;
    std::unique_ptr<Intf> echo;
    std::unique_ptr<Intf> receiver;
};

// The bare interface with a delegate of its own: only its default bodies run.
// It decodes nothing, so interfaces that leave handleCmd to their concrete
// classes are served too.
template <class Intf> class Forwarder : public Intf {
public:
    explicit Forwarder(Intf* target) : target(target) {}
    bool handleCmd(CmdParser*) override { return false; }
    Intf* getDelegate() override { return target; }

private:
    Intf* target; // not owned; outlives this
};

// One operation of a protocol: the call made on a proxy and the exact line it
// must put on the wire.
template <class Intf> struct OperationCase {
    const char* why;
    std::function<void(Intf&)> call;
    std::string line;
    // The last argument is the rest of the line, so a token more is one item more.
    bool takesRestOfLine = false;
};

// An inbound line and the call it must make on the receiving proxy's
// delegate, as the delegate's own proxy composes that call.
struct InboundCase {
    const char* why;
    std::string line;
    std::string applied;
};

// Each operation composes exactly its line; the receiving proxy decodes that
// line into the same call; the interface's default body forwards the call to
// its delegate unchanged. The line with a token more is refused whole.
template <class Intf>
void expectEveryOperationRoundTrips(ProxyFactory<Intf> make, const char* prefix,
                                    const std::vector<OperationCase<Intf>>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        ProxyHarness<Intf> harness(make, prefix);
        c.call(*harness.sender);
        EXPECT_THAT(harness.sent.lines, testing::ElementsAre(c.line));

        EXPECT_TRUE(deliver(*harness.receiver, c.line));
        EXPECT_THAT(harness.applied.lines, testing::ElementsAre(c.line))
            << "decoded into a different call";

        Forwarder<Intf> bare(harness.sender.get());
        c.call(bare);
        EXPECT_THAT(harness.sent.lines, testing::ElementsAre(c.line, c.line))
            << "the default body changed the call";

        ProxyHarness<Intf> extra(make, prefix);
        const std::string longer = c.line + " \"extra\"";
        if (c.takesRestOfLine) {
            EXPECT_TRUE(deliver(*extra.receiver, longer));
            EXPECT_THAT(extra.applied.lines, testing::ElementsAre(longer));
        } else {
            EXPECT_THROW(deliver(*extra.receiver, longer), CmdParseError);
            EXPECT_THAT(extra.applied.lines, testing::IsEmpty());
        }
    }
}

// Lines the proxy takes, and what reaches its delegate.
template <class Intf>
void expectDelivered(ProxyFactory<Intf> make, const char* prefix,
                     const std::vector<InboundCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        ProxyHarness<Intf> harness(make, prefix);
        EXPECT_TRUE(deliver(*harness.receiver, c.line));
        EXPECT_THAT(harness.applied.lines, testing::ElementsAre(c.applied));
    }
}

// Lines that are not for the proxy: handleCmd answers false and applies nothing.
template <class Intf>
void expectNotRecognised(ProxyFactory<Intf> make, const char* prefix,
                         const std::vector<LineCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        ProxyHarness<Intf> harness(make, prefix);
        EXPECT_FALSE(deliver(*harness.receiver, c.line));
        EXPECT_THAT(harness.applied.lines, testing::IsEmpty());
    }
}

// Lines that do not decode: the whole command is refused with CmdParseError
// and nothing of it reaches the delegate.
template <class Intf>
void expectRejected(ProxyFactory<Intf> make, const char* prefix,
                    const std::vector<LineCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        ProxyHarness<Intf> harness(make, prefix);
        EXPECT_THROW(deliver(*harness.receiver, c.line), CmdParseError);
        EXPECT_THAT(harness.applied.lines, testing::IsEmpty());
    }
}

// A proxy made only for sending refuses a known command with an assertion
// rather than calling through a null delegate; an unknown one is not its.
template <class Intf>
void expectSendOnlyProxyRefusesCommands(ProxyFactory<Intf> make, const char* prefix,
                                        std::string_view knownLine, std::string_view unknownLine) {
    RecordingSwitchyard shell;
    const std::unique_ptr<Intf> proxy = make(&shell, nullptr, prefix);
    expectAssertion<CmdProtocolAssertionException>([&] { deliver(*proxy, knownLine); },
                                                   "delegate && \"No delegate\"");
    EXPECT_FALSE(deliver(*proxy, unknownLine));
    EXPECT_THAT(shell.lines, testing::IsEmpty());
}

// The bare interface decodes nothing and has no delegate: getDelegate, and so
// every default operation, fails with the assertion "0" naming the header.
template <class Intf>
void expectBareInterfaceHasNoDelegate(const char* sourceFile, std::string_view anyLine,
                                      const std::function<void(Intf&)>& anyOperation) {
    Intf bare;
    EXPECT_FALSE(deliver(bare, anyLine));
    expectAssertion<CmdProtocolAssertionException>([&] { bare.getDelegate(); }, "0", sourceFile);
    EXPECT_THROW(anyOperation(bare), CmdProtocolAssertionException);
}

} // namespace kx::test
