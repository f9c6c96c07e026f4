// The video box's protocol, its CCTVStateIntf side included: the "vf:" wire
// forms, the proxy's decoding of them, and the interface's default bodies.
#include "Vidframe/VidframeProtocol.h"

#include "Switchyard/CmdProxySupport.h"
#include "support/ProxyTestHarness.h"
#include "support/SampleRecords.h"

namespace kx {
namespace {

using test::OperationCase;

// The factory under test, handed to each harness helper in this file so that they all build the
// proxy the same way.
const auto kMake = Ravelin_createVidframeProtocolImpl;

// The third position is empty on purpose. It must travel as "" and be counted, or CamD would
// arrive as the third name instead of the fourth.
const char* const kQuadChannels[] = {"CamA", "CamB", "", "CamD"};
// Sent once with count 2, giving both names, and once with count -3, where the wire carries 0 and
// no names although the array has some.
const char* const kTourPatterns[] = {"Quad", "Single"};

using test::cameraTokens;
using test::sampleCamera;

// Each case gives a label, the call to make and the exact line that call stands for. A change to
// an operation's argument order or types therefore has to be made here too, and it breaks peers
// that still use the old form.
TEST(VidframeProtocolProxy, EveryOperationRoundTrips) {
    const std::vector<OperationCase<VidframeProtocol>> cases = {
        {"SetConfigInt", [](VidframeProtocol& p) { p.SetConfigInt("osd", -1); },
         R"(vf:SetConfigInt "osd" -1)"},
        {"SetEvent",
         [](VidframeProtocol& p) { p.SetEvent("VidframeMain", "LayoutChange", "Gate.Layout"); },
         R"(vf:SetEvent "VidframeMain" "LayoutChange" "Gate.Layout")"},
        {"OnDisplayEvent takes an integer first",
         [](VidframeProtocol& p) { p.OnDisplayEvent(0, "2x2", "Gate.Layout"); },
         R"(vf:OnDisplayEvent 0 "2x2" "Gate.Layout")"},
        {"SetActiveLayoutPattern",
         [](VidframeProtocol& p) { p.SetActiveLayoutPattern("VidframeMain", "3x3", ":fit:"); },
         R"(vf:SetActiveLayoutPattern "VidframeMain" "3x3" ":fit:")"},
        {"SetLayoutSource",
         [](VidframeProtocol& p) { p.SetLayoutSource("VidframeMain", sampleCamera("D4")); },
         "vf:SetLayoutSource \"VidframeMain\" " + cameraTokens("D4")},
        {"RemoveLayoutSource",
         [](VidframeProtocol& p) { p.RemoveLayoutSource("VidframeMain", "D16"); },
         R"(vf:RemoveLayoutSource "VidframeMain" "D16")"},
        {"StopTour", [](VidframeProtocol& p) { p.StopTour("VidframeMain"); },
         R"(vf:StopTour "VidframeMain")"},
        {"SwitchTour", [](VidframeProtocol& p) { p.SwitchTour("VidframeMain", "Night"); },
         R"(vf:SwitchTour "VidframeMain" "Night")"},
        {"DoPlayCmd", [](VidframeProtocol& p) { p.DoPlayCmd("VidframeMain", "D1", "Pause"); },
         R"(vf:DoPlayCmd "VidframeMain" "D1" "Pause")"},
        {"PlaySeek backward",
         [](VidframeProtocol& p) {
             // The timestamp takes two integer tokens on the wire, in the order of its constructor
             // arguments: 300 and then 0.
             p.PlaySeek("VidframeMain", "D4", CTimestamp(300, 0), "Backward", "", "", "");
         },
         R"(vf:PlaySeek "VidframeMain" "D4" 300 0 "Backward" "" "" "")"},
        {"PlaySeek to a time past the signed range",
         [](VidframeProtocol& p) {
             // 4000000000 is above 2147483647, the largest signed 32-bit value. Squeezed into that
             // type it would typically turn into -294967296, so the first part must be written and
             // read as unsigned.
             p.PlaySeek("VidframeMain", "D2", CTimestamp(4000000000u, 999), "Absolute", "a", "b",
                        "c");
         },
         R"(vf:PlaySeek "VidframeMain" "D2" 4000000000 999 "Absolute" "a" "b" "c")"},
        {"AddChannel", [](VidframeProtocol& p) { p.AddChannel(sampleCamera("CamA")); },
         "vf:AddChannel " + cameraTokens("CamA")},
        {"AddChannel_SM",
         [](VidframeProtocol& p) {
             // Writable arrays, as the method takes char*. The middle one is empty and must still
             // send its own "" token, or "three" would slip into second place.
             char text1[] = "one", text2[] = "", text3[] = "three";
             p.AddChannel_SM(sampleCamera("CamB"), text1, text2, text3);
         },
         "vf:AddChannel_SM " + cameraTokens("CamB") + " \"one\" \"\" \"three\""},
        {"AddPattern with an empty position",
         [](VidframeProtocol& p) { p.AddPattern("Quad", "2x2", "", 4, kQuadChannels); },
         R"(vf:AddPattern "Quad" "2x2" "" 4 "CamA" "CamB" "" "CamD")"},
        {"AddPattern with no names",
         [](VidframeProtocol& p) { p.AddPattern("Empty", "1x1", ":x:", 0, nullptr); },
         R"(vf:AddPattern "Empty" "1x1" ":x:" 0)"},
        {"AddTour", [](VidframeProtocol& p) { p.AddTour("Night", 10, -2, 2, kTourPatterns); },
         R"(vf:AddTour "Night" 10 -2 2 "Quad" "Single")"},
        {"AddTour with a negative count sends no names",
         [](VidframeProtocol& p) { p.AddTour("Odd", 1, 1, -3, kTourPatterns); },
         R"(vf:AddTour "Odd" 1 1 0)"},
        {"SetPatternTypeConfig",
         [](VidframeProtocol& p) { p.SetPatternTypeConfig("2x2", "DisplayMode", 2); },
         R"(vf:SetPatternTypeConfig "2x2" "DisplayMode" 2)"},
    };
    test::expectEveryOperationRoundTrips(kMake, "vf:", cases);
}

// The lines are near misses of StopTour: another verb, another case, another prefix. Unlike a
// malformed command, such a line is not an error in its arguments but simply not this protocol's.
TEST(VidframeProtocolProxy, OnlyExactNamesOfItsPrefixAreRecognised) {
    test::expectNotRecognised<VidframeProtocol>(
        kMake, "vf:",
        {
            {"unknown name", R"(vf:StartTour "VidframeMain")"},
            {"differs only in case", R"(vf:stoptour "VidframeMain")"},
            {"another protocol's prefix", R"(pk:StopTour "VidframeMain")"},
        });
}

// Each line names a real operation and breaks one rule in its arguments. A count must match the
// names that follow, so 5 with only "A" and "B" is refused. A count of -1 is refused here too,
// although the sending side turns a negative count into 0 and so does not produce one.
TEST(VidframeProtocolProxy, MalformedCommandsApplyNothing) {
    // The long names have kMaxNameLength + 1 characters, the shortest length past the limit. The
    // count of 1 in the AddTour line agrees with its single item, so the length alone is what gets
    // it refused.
    test::expectRejected<VidframeProtocol>(
        kMake, "vf:",
        {
            {"pattern count larger than the names", R"(vf:AddPattern "Q" "2x2" "" 2 "CamA")"},
            {"tour count larger than the names", R"(vf:AddTour "N" 1 1 5 "A" "B")"},
            {"negative count", R"(vf:AddTour "N" 1 1 -1 "A")"},
            {"integer name", R"(vf:AddPattern "Q" "2x2" "" 1 4)"},
            {"text first in OnDisplayEvent", R"(vf:OnDisplayEvent "0" "2x2" "C")"},
            {"seek time as a negative number",
             R"(vf:PlaySeek "V" "D4" -300 0 "Backward" "" "" "")"},
            {"missing texts after the seek", R"(vf:PlaySeek "V" "D4" 300 0 "Backward")"},
            {"source record cut short", R"(vf:SetLayoutSource "V" "D4" "10.0.0.9" 554)"},
            {"port as a text in the record",
             R"(vf:AddChannel "CamA" "10.0.0.9" "554" 8554 9000 "" "" "" 3 "" "" "")"},
            {"missing text of AddChannel_SM",
             "vf:AddChannel_SM " + cameraTokens("CamB") + R"( "1" "2")"},
            {"missing setting value", R"(vf:SetPatternTypeConfig "2x2" "DisplayMode")"},
            {"a pattern set over the name limit",
             "vf:SetActiveLayoutPattern \"" + std::string(cmdproxy::kMaxNameLength + 1, 's') +
                 "\" \"2x2\" \"\""},
            {"a tour item over the name limit",
             "vf:AddTour \"N\" 1 1 1 \"" + std::string(cmdproxy::kMaxNameLength + 1, 'p') + "\""},
            {"a channel's sourceId over the name limit",
             "vf:AddChannel " + cameraTokens(std::string(cmdproxy::kMaxNameLength + 1, 'c'))},
        });
}

TEST(VidframeProtocolProxy, SourcesPlacedOneAfterAnotherArriveWhole) {
    // The receiver reads each SetLayoutSource into a record it keeps: every
    // field of the next one must replace the last one's, empty ones too, and
    // a refused line in between reaches nothing.
    test::ProxyHarness<VidframeProtocol> harness(kMake, "vf:");
    // The full record is delivered before and after the bare one, so the test covers both filling
    // empty fields and emptying filled ones.
    const std::string camera = "vf:SetLayoutSource \"VidframeMain\" " + cameraTokens("D4");
    // Apart from the sourceId, each field is empty or 0. Any value left over from the camera
    // before it would show up in the applied line.
    const std::string bareLine =
        R"(vf:SetLayoutSource "VidframeMain" "D2" "" 0 0 0 "" "" "" 0 "" "" "")";
    EXPECT_TRUE(test::deliver(*harness.receiver, camera));
    EXPECT_TRUE(test::deliver(*harness.receiver, bareLine));
    // The line breaks off after 554, when a sourceId and an address could already have been read.
    // It throws instead of returning false, because the operation is known and only its arguments
    // are bad.
    EXPECT_THROW(test::deliver(*harness.receiver,
                               R"(vf:SetLayoutSource "VidframeMain" "D9" "10.0.0.9" 554)"),
                 CmdParseError);
    EXPECT_TRUE(test::deliver(*harness.receiver, camera));
    // Three lines for four deliveries: the refused one must not appear, not even in part.
    EXPECT_THAT(harness.applied.lines, testing::ElementsAre(camera, bareLine, camera));
}

TEST(VidframeProtocolProxy, SendOnlyProxyRefusesCommands) {
    // One line is a valid command and the other an unknown name, so the refusal is checked for
    // both.
    test::expectSendOnlyProxyRefusesCommands(kMake, "vf:", R"(vf:StopTour "VidframeMain")",
                                             R"(vf:StartTour "VidframeMain")");
}

TEST(VidframeProtocol, BareInterfaceHasNoDelegate) {
    // The call passes count 0 with a null array, so a default body has no names to read.
    test::expectBareInterfaceHasNoDelegate<VidframeProtocol>(
        "VidframeProtocol", R"(vf:StopTour "VidframeMain")",
        [](VidframeProtocol& bare) { bare.AddTour("Night", 0, 0, 0, nullptr); });
}

} // namespace
} // namespace kx
