// The module's two protocols on the wire: every command composed and decoded
// again, the trailing lists of AddPattern and AddTour, the lines the proxies
// refuse, and the interfaces' default bodies.
#include <string>
#include <vector>

#include "ScreenDeck/ScreenDeck.h"
#include "Switchyard/CmdProxySupport.h"
#include "support/ProxyTestHarness.h"
#include "support/SampleRecords.h"

namespace kx {
namespace {

using test::OperationCase;

// The same factory makes both ends: with a delegate the proxy can also receive, with a null one it
// only sends.
const auto kMake = ScreenDeck_createScreenDeckProtocolImpl;
const char* const kTwoItems[] = {"CamA", "CamB"};

using test::expectAssertion;

// One byte over the name limit.
const std::string kLongName(cmdproxy::kMaxNameLength + 1, 'n');

TEST(ScreenDeckProtocolProxy, EveryCommandRoundTrips) {
    // The four numbers differ from one another and one is negative, so two fields swapped on the
    // wire or a lost sign would change the expected line.
    SdCreationGuiRec window;
    window.x = 10;
    window.y = -20;
    window.width = 300;
    window.height = 400;
    window.hostData = "H";
    window.options = ":layout2x2:";
    // The name is the record's last token, after both arguments. The empty remoteArg2 still takes
    // its place as "", or the name would be read in its stead.
    MonitorRec monitor;
    monitor.host = "10.0.0.5";
    monitor.port = 7001;
    monitor.remoteArg1 = "r1";
    monitor.remoteArg2 = "";
    monitor.name = "Lobby";

    // The cases marked true are the four whose lists trail without a count, AddPattern and AddTour
    // each with and without items.
    const std::vector<OperationCase<ScreenDeckProtocol>> cases = {
        {"AddScreenDeckWindow: the record's fields in order",
         [&](ScreenDeckProtocol& p) { p.AddScreenDeckWindow("Gate", window); },
         R"(sd:AddScreenDeckWindow "Gate" 10 -20 300 400 "H" ":layout2x2:")"},
        {"AddMonitorInfo", [&](ScreenDeckProtocol& p) { p.AddMonitorInfo("Gate", monitor); },
         R"(sd:AddMonitorInfo "Gate" "10.0.0.5" 7001 "r1" "" "Lobby")"},
        {"SetConfigStr", [](ScreenDeckProtocol& p) { p.SetConfigStr("title_template", "{0}"); },
         R"(sd:SetConfigStr "title_template" "{0}")"},
        {"SetConfigInt", [](ScreenDeckProtocol& p) { p.SetConfigInt("default_pb_port", -1); },
         R"(sd:SetConfigInt "default_pb_port" -1)"},
        {"AddChannel",
         [](ScreenDeckProtocol& p) { p.AddChannel("Gate", test::sampleCamera("CamA")); },
         R"(sd:AddChannel "Gate" )" + test::cameraTokens("CamA")},
        {"AddChannel_SM",
         [](ScreenDeckProtocol& p) {
             char text1[] = "a", text2[] = "", text3[] = "c";
             p.AddChannel_SM("Gate", test::sampleCamera("CamA"), text1, text2, text3);
         },
         R"(sd:AddChannel_SM "Gate" )" + test::cameraTokens("CamA") + R"( "a" "" "c")"},
        {"AddPattern without items: five texts and nothing more",
         [](ScreenDeckProtocol& p) { p.AddPattern("Gate", "Empty", "E", "1x1", "", 0, nullptr); },
         R"(sd:AddPattern "Gate" "Empty" "E" "1x1" "")", true},
        {"AddPattern items follow without a count",
         [](ScreenDeckProtocol& p) {
             // The count of 2 is not sent: the line simply ends with "CamA" "CamB", and the
             // receiver counts the tokens left after the five fixed texts.
             p.AddPattern("Gate", "Quad", "Q", "2x2", ":q:", 2, kTwoItems);
         },
         R"(sd:AddPattern "Gate" "Quad" "Q" "2x2" ":q:" "CamA" "CamB")", true},
        {"AddTour without items",
         [](ScreenDeckProtocol& p) { p.AddTour("Gate", "T0", "None", 0, 0, 0, nullptr); },
         R"(sd:AddTour "Gate" "T0" "None" 0 0)", true},
        {"AddTour items follow without a count",
         [](ScreenDeckProtocol& p) { p.AddTour("Gate", "T2", "Two", 5, -10, 2, kTwoItems); },
         R"(sd:AddTour "Gate" "T2" "Two" 5 -10 "CamA" "CamB")", true},
        {"SetPatternOfActiveMonitor",
         [](ScreenDeckProtocol& p) { p.SetPatternOfActiveMonitor("Gate", "Quad"); },
         R"(sd:SetPatternOfActiveMonitor "Gate" "Quad")"},
        {"SetTourOfActiveMonitor",
         [](ScreenDeckProtocol& p) { p.SetTourOfActiveMonitor("Gate", "T2"); },
         R"(sd:SetTourOfActiveMonitor "Gate" "T2")"},
    };
    test::expectEveryOperationRoundTrips(kMake, "sd:", cases);
}

TEST(ScreenDeckProtocolProxy, NegativeCountWritesNoItems) {
    test::RecordingSwitchyard shell;
    auto proxy = kMake(&shell, nullptr, "sd:");
    // The array holds two items, but the count decides. With -1 the line stops after the two
    // integers, just as it does for a count of 0, so a receiver sees a tour without items.
    proxy->AddTour("Gate", "T", "L", 1, 2, -1, kTwoItems);
    EXPECT_THAT(shell.lines, testing::ElementsAre(R"(sd:AddTour "Gate" "T" "L" 1 2)"));
}

// What AddPattern and AddTour hand their delegate: the items up to count, and
// whether the array ends in a null after them.
class ListProbe : public ScreenDeckProtocol {
public:
    // Only the list matters to the probe, so the fixed arguments are left unnamed.
    void AddPattern(const char*, const char*, const char*, const char*, const char*, int count,
                    const char* const* items) override {
        take(count, items);
    }
    void AddTour(const char*, const char*, const char*, int, int, int count,
                 const char* const* items) override {
        take(count, items);
    }

    std::vector<std::string> items;
    bool endsInNull = false;

private:
    void take(int count, const char* const* list) {
        // The items are copied into strings, so that the test can compare them after the command
        // has been handled without relying on the array still being there.
        items.assign(list, list + count);
        // Reads one entry past the count, so the array must have count + 1 entries. This holds for
        // an empty list too: the pointer may not be null, and its entry 0 must be.
        endsInNull = list[count] == nullptr;
    }
};

TEST(ScreenDeckProtocolProxy, TrailingListTakesEveryTokenLeft) {
    struct Case {
        const char* why;
        const char* line;
        std::vector<std::string> items;
    };
    const Case cases[] = {
        {"no items", R"(sd:AddPattern "G" "P" "L" "2x2" "")", {}},
        {"several items", R"(sd:AddPattern "G" "P" "L" "2x2" "" "A" "" "B")", {"A", "", "B"}},
        {"an integer token is an item of its digits",
         R"(sd:AddTour "G" "T" "L" 1 2 42 "B")",
         {"42", "B"}},
        {"tour without items", R"(sd:AddTour "G" "T" "L" 1 2)", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A fresh probe for each case, so that neither the items nor endsInNull can be left over
        // from the one before.
        ListProbe probe;
        test::RecordingSwitchyard shell;
        auto receiver = kMake(&shell, &probe, "sd:");
        EXPECT_TRUE(test::deliver(*receiver, c.line));
        EXPECT_EQ(probe.items, c.items);
        // Checked for the empty lists as well, where the null is the only entry.
        EXPECT_TRUE(probe.endsInNull);
    }
}

TEST(ScreenDeckProtocolProxy, OnlyExactNamesOfItsPrefixAreRecognised) {
    // The line with the pk: prefix would be a valid SetConfigInt here, so the prefix alone keeps
    // it out. In the first line only the case of one letter differs.
    test::expectNotRecognised<ScreenDeckProtocol>(
        kMake, "sd:",
        {
            {"differs only in case", R"(sd:addMonitorInfo "G" "h" 1 "" "" "M")"},
            {"another protocol's prefix", R"(pk:SetConfigInt "k" 1)"},
            {"unknown name", R"(sd:RemoveScreenDeckWindow "G")"},
        });
}

TEST(ScreenDeckProtocolProxy, MalformedCommandsApplyNothing) {
    // The fixed part must be complete before the trailing list is considered: a pattern with four
    // of its five texts is refused and not read as one without items. The window record cut short
    // lacks its last text, the options. The length limit applies wherever a name goes, be it a
    // plain argument, a field inside a record or an item of a list; kLongName is one byte over it.
    test::expectRejected<ScreenDeckProtocol>(
        kMake, "sd:",
        {
            {"record cut short", R"(sd:AddScreenDeckWindow "G" 0 0 1 1 "")"},
            {"integer as a text in the record", R"(sd:AddMonitorInfo "G" "h" "1" "" "" "M")"},
            {"missing value", R"(sd:SetConfigInt "default_pb_port")"},
            {"text for an integer", R"(sd:SetConfigInt "default_pb_port" "554")"},
            {"tour parameter as a text", R"(sd:AddTour "G" "T" "L" "1" 2 "A")"},
            {"pattern cut before its items", R"(sd:AddPattern "G" "P" "L" "2x2")"},
            {"AddChannel_SM without its texts",
             R"(sd:AddChannel_SM "G" )" + test::cameraTokens("CamA")},
            {"a pad name over the name limit",
             "sd:AddScreenDeckWindow \"" + kLongName + "\" 0 0 640 480 \"H\" \"\""},
            {"a monitor name over the limit",
             "sd:AddMonitorInfo \"G\" \"h\" 1 \"\" \"\" \"" + kLongName + "\""},
            {"a channel's sourceId over the limit",
             "sd:AddChannel \"G\" " + test::cameraTokens(kLongName)},
            {"a pattern name over the limit",
             "sd:SetPatternOfActiveMonitor \"G\" \"" + kLongName + "\""},
            {"an item of a pattern over the limit",
             "sd:AddPattern \"G\" \"P\" \"L\" \"2x2\" \"\" \"CamA\" \"" + kLongName + "\""},
        });
}

TEST(ScreenDeckProtocolProxy, NamesUpToTheLimitAreTaken) {
    // Together with kLongName this fixes the boundary: kMaxNameLength bytes are taken, one more is
    // refused.
    const std::string longest(cmdproxy::kMaxNameLength, 'n');
    test::expectDelivered<ScreenDeckProtocol>(
        kMake, "sd:",
        {{"a tour name of exactly the limit", "sd:SetTourOfActiveMonitor \"G\" \"" + longest + "\"",
          "sd:SetTourOfActiveMonitor \"G\" \"" + longest + "\""}});
}

TEST(ScreenDeckProtocolProxy, SendOnlyProxyRefusesCommands) {
    // The first line would be accepted by a proxy with a delegate, so only the missing delegate
    // can be the reason it is refused.
    test::expectSendOnlyProxyRefusesCommands(kMake, "sd:", R"(sd:SetConfigInt "k" 1)",
                                             R"(sd:Unknown "k" 1)");
}

TEST(ScreenDeckProtocolProxy, PrefixMustBeGiven) {
    test::RecordingSwitchyard shell;
    // The null delegate is not what is refused here, since a proxy without one is allowed and
    // merely sends. The null prefix is, and already when the proxy is made, before any command.
    EXPECT_THROW(kMake(&shell, nullptr, nullptr), CmdProtocolAssertionException);
    EXPECT_THROW(ScreenDeck_createSdHelperIntfImpl(&shell, nullptr, nullptr),
                 CmdProtocolAssertionException);
}

TEST(ScreenDeckProtocol, BareInterfaceDecodesNothingAndHasNoDelegate) {
    ScreenDeckProtocol bare;
    // Takes any callable, so the three calls below share one expectation: the same exception type,
    // condition text and source path.
    const auto expectAssertionZero = [](auto&& call) {
        expectAssertion<CmdProtocolAssertionException>(call, "0", "ScreenDeck\\ScreenDeck");
    };
    // The three entry points are tried one by one, as each has a default body of its own: decoding
    // a command, asking for the delegate, and an operation.
    expectAssertionZero([&] { test::deliver(bare, R"(sd:SetConfigInt "k" 1)"); });
    expectAssertionZero([&] { bare.getDelegate(); });
    expectAssertionZero([&] { bare.SetTourOfActiveMonitor("G", "T"); });
}

TEST(SdHelperIntfProxy, EveryCommandRoundTrips) {
    const std::vector<OperationCase<SdHelperIntf>> cases = {
        {"Helper_InitializeSdGui: four texts, four integers, one text",
         [](SdHelperIntf& p) {
             // The third text contains a closing bracket followed by a quote, which would end a
             // plain raw string early, so the expected line uses the delimiter x. The four
             // integers all differ, so a swapped pair would show.
             p.Helper_InitializeSdGui("Gate", ":o:", "(None)", "", 10, 20, 300, 400, "H");
         },
         R"x(sdh:Helper_InitializeSdGui "Gate" ":o:" "(None)" "" 10 20 300 400 "H")x"},
        {"Helper_SetupVidframeConnection",
         [](SdHelperIntf& p) {
             p.Helper_SetupVidframeConnection("Gate", "Outbound.Gate", "VfCtrl.Gate");
         },
         R"(sdh:Helper_SetupVidframeConnection "Gate" "Outbound.Gate" "VfCtrl.Gate")"},
        {"Helper_InitializeSdDropTarget",
         [](SdHelperIntf& p) { p.Helper_InitializeSdDropTarget("Gate.LayoutD16", ""); },
         R"(sdh:Helper_InitializeSdDropTarget "Gate.LayoutD16" "")"},
    };
    // The helper protocol has a factory and a prefix of its own, so kMake does not serve here.
    test::expectEveryOperationRoundTrips(ScreenDeck_createSdHelperIntfImpl, "sdh:", cases);
}

TEST(SdHelperIntfProxy, RefusesWhatIsNotItsOwn) {
    test::expectNotRecognised<SdHelperIntf>(
        ScreenDeck_createSdHelperIntfImpl,
        "sdh:", {{"differs only in case", R"(sdh:helper_InitializeSdDropTarget "W" "")"}});
    // In the first line just the leading number of the rectangle is quoted, which is enough to
    // refuse the command. The second has two of the three texts that
    // Helper_SetupVidframeConnection takes.
    test::expectRejected<SdHelperIntf>(
        ScreenDeck_createSdHelperIntfImpl, "sdh:",
        {{"rectangle as texts", R"(sdh:Helper_InitializeSdGui "G" "" "" "" "0" 0 1 1 "")"},
         {"missing endpoint", R"(sdh:Helper_SetupVidframeConnection "G" "Outbound.G")"}});
    test::expectSendOnlyProxyRefusesCommands(ScreenDeck_createSdHelperIntfImpl,
                                             "sdh:", R"(sdh:Helper_InitializeSdDropTarget "W" "")",
                                             R"(sdh:Helper_Unknown "W")");
}

TEST(SdHelperIntf, BareInterfaceHasNoDelegate) {
    // Only handleCmd supplied: getDelegate and the forwarding bodies are the interface's.
    class BareHelper : public SdHelperIntf {
    public:
        // Returns false without reading anything. The check below never delivers a line: it calls
        // an operation directly, so the result of this method plays no part in it.
        bool handleCmd(CmdParser*) override { return false; }
    } bare;
    // The operation is not overridden in BareHelper, so the interface's body runs, and its search
    // for a delegate must end in the assertion.
    expectAssertion<CmdProtocolAssertionException>(
        [&] { bare.Helper_InitializeSdDropTarget("Gate.LayoutD1", ""); }, "0",
        "ScreenDeck\\ScreenDeck");
}

} // namespace
} // namespace kx
