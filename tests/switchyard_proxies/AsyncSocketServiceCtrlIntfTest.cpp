// The asynchronous socket service's control protocol: its "as:" wire forms,
// the proxy's decoding of them, and the interface's default bodies.
#include "Switchyard/AsyncSocketServiceCtrlIntf.h"

#include "support/ProxyTestHarness.h"
#include "support/SampleRecords.h"

namespace kx {
namespace {

using test::OperationCase;

// The factory under test, handed to the shared checks so that they can build the proxy themselves.
// The prefix is its second argument.
const auto kMake = Switchyard_createAsyncSocketServiceCtrlIntfImpl;

TEST(AsyncSocketServiceCtrlIntfProxy, EveryOperationRoundTrips) {
    // Each case pairs a call with its exact wire text: prefix and operation name, then the
    // arguments in order, texts quoted and integers bare. The single host record of
    // SetOutboundAddr is flattened into seven fields, with the port third.
    const std::vector<OperationCase<AsyncSocketServiceCtrlIntf>> cases = {
        {"SetOutboundAddr",
         [](AsyncSocketServiceCtrlIntf& p) { p.SetOutboundAddr(test::sampleHost()); },
         R"(as:SetOutboundAddr "Outbound.Gate" "127.0.0.1" 7001 "VidframeMain" "a1" "a2" "x")"},
        {"BindInboundEndpoint",
         [](AsyncSocketServiceCtrlIntf& p) { p.BindInboundEndpoint("Inbound.1", "VfCtrl.Gate"); },
         R"(as:BindInboundEndpoint "Inbound.1" "VfCtrl.Gate")"},
        {"EnableListenPort", [](AsyncSocketServiceCtrlIntf& p) { p.EnableListenPort(7001, 1); },
         R"(as:EnableListenPort 7001 1)"},
        {"CreateAsyncSocketServer",
         [](AsyncSocketServiceCtrlIntf& p) { p.CreateAsyncSocketServer(0, 16, -1); },
         R"(as:CreateAsyncSocketServer 0 16 -1)"},
        {"SetParameter", [](AsyncSocketServiceCtrlIntf& p) { p.SetParameter("retryMs", 2500); },
         R"(as:SetParameter "retryMs" 2500)"},
    };
    test::expectEveryOperationRoundTrips(kMake, "as:", cases);
}

TEST(AsyncSocketServiceCtrlIntfProxy, OnlyExactNamesOfItsPrefixAreRecognised) {
    // These fail on the name or the prefix, before arguments matter. The last two carry arguments
    // that would suit SetParameter, so only the letter case or the "sd:" prefix can be the reason.
    test::expectNotRecognised<AsyncSocketServiceCtrlIntf>(
        kMake, "as:",
        {
            {"unknown name", R"(as:SetInboundAddr "P")"},
            {"differs only in case", R"(as:SETPARAMETER "retryMs" 1)"},
            {"another protocol's prefix", R"(sd:SetParameter "retryMs" 1)"},
        });
}

TEST(AsyncSocketServiceCtrlIntfProxy, MalformedCommandsApplyNothing) {
    // Here the names are known and the arguments are wrong in type, number or range. 4294967296 is
    // 2^32, one more than 32 bits can hold, and the short host record has four of its seven
    // fields.
    test::expectRejected<AsyncSocketServiceCtrlIntf>(
        kMake, "as:",
        {
            {"port as a text", R"(as:SetOutboundAddr "P" "10.0.0.5" "7001" "VfCtrl" "" "" "")"},
            {"host record cut short", R"(as:SetOutboundAddr "P" "10.0.0.5" 7001 "VfCtrl")"},
            {"port out of range", R"(as:EnableListenPort 4294967296 1)"},
            {"missing flags", R"(as:CreateAsyncSocketServer 0 16)"},
            {"integer name", R"(as:SetParameter 5 5)"},
        });
}

TEST(AsyncSocketServiceCtrlIntfProxy, SendOnlyProxyRefusesCommands) {
    // The first command is one the protocol knows and the second is not, so the refusal is tried
    // for both kinds.
    test::expectSendOnlyProxyRefusesCommands(kMake, "as:", R"(as:SetParameter "retryMs" 1)",
                                             R"(as:SetInboundAddr "P")");
}

TEST(AsyncSocketServiceCtrlIntfProxy, NullPrefixIsRefused) {
    test::RecordingSwitchyard shell;
    // The assertion comes from the factory call itself, so no proxy is made. The expected text
    // holds the failed condition, which ties the refusal to the prefix and not to the other null
    // argument.
    test::expectAssertion<CmdProtocolAssertionException>([&] { kMake(&shell, nullptr, nullptr); },
                                                         "prefix && \"No prefix\"");
}

TEST(AsyncSocketServiceCtrlIntf, BareInterfaceHasNoDelegate) {
    // The wire text and the direct call are the same operation with the same values, once as a
    // command and once through the interface's default body.
    test::expectBareInterfaceHasNoDelegate<AsyncSocketServiceCtrlIntf>(
        "AsyncSocketServiceCtrlIntf", R"(as:SetParameter "retryMs" 1)",
        [](AsyncSocketServiceCtrlIntf& bare) { bare.SetParameter("retryMs", 1); });
}

} // namespace
} // namespace kx
