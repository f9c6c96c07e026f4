// The widget service's protocol: its "pk:" wire forms, the proxy's decoding of
// them, and the interface's default bodies.
#include "Panelkit/PanelkitCtrlIntf.h"

#include "support/ProxyTestHarness.h"
#include "support/SampleRecords.h"

namespace kx {
namespace {

using test::OperationCase;

// The helpers take this factory rather than a finished proxy, since they need proxies with
// different delegates: for sending, for receiving, and with none at all.
const auto kMake = Panelkit_createPanelkitCtrlIntfImpl;

const char* const kOneMonitor[] = {"Lobby"};
const char* const kTwoItems[] = {"Quad", "Single"};
// On the wire these bytes become #02000000: two hex digits a byte, in memory order, without
// quotes. The zeros show that the data is not treated as a text ending at the first null.
const char kDropBytes[] = {0x02, 0x00, 0x00, 0x00};

TEST(PanelkitCtrlIntfProxy, EveryOperationRoundTrips) {
    // Each case gives a title, a call and the exact line the call must compose; the line is then
    // decoded again. The texts and numbers differ within most calls, so that swapped arguments
    // would show.
    const std::vector<OperationCase<PanelkitCtrlIntf>> cases = {
        {"Window_SetEvent2",
         [](PanelkitCtrlIntf& p) {
             p.Window_SetEvent2("Gate.LayoutD4", "SetFocus", "Gate.SetFocus");
         },
         R"(pk:Window_SetEvent2 "Gate.LayoutD4" "SetFocus" "Gate.SetFocus")"},
        {"Window_SetFocus", [](PanelkitCtrlIntf& p) { p.Window_SetFocus("Gate.LayoutD1"); },
         R"(pk:Window_SetFocus "Gate.LayoutD1")"},
        {"Window_SetBackgroundStyle",
         [](PanelkitCtrlIntf& p) { p.Window_SetBackgroundStyle("Gate.LayoutD2", "ActiveFrame"); },
         R"(pk:Window_SetBackgroundStyle "Gate.LayoutD2" "ActiveFrame")"},
        {"Window_SetText with a quote and a control byte",
         [](PanelkitCtrlIntf& p) { p.Window_SetText("Gate.Title", "say \"hi\"\n"); },
         R"(pk:Window_SetText "Gate.Title" "say \"hi\"\x0a")"},
        {"Window_SetWindowPos with a negative coordinate",
         [](PanelkitCtrlIntf& p) {
             // The sign is part of the integer token, so -5 travels bare, while the option word
             // before it is a quoted text.
             p.Window_SetWindowPos("Gate.Panel", ":swp_nomove:", -5, 0, 640, 480);
         },
         R"(pk:Window_SetWindowPos "Gate.Panel" ":swp_nomove:" -5 0 640 480)"},
        {"Window_AlignWindowPos",
         [](PanelkitCtrlIntf& p) {
             // The empty last argument is still written, as "". Tokens are matched by position, so
             // leaving it out would read as a missing token.
             p.Window_AlignWindowPos("Gate.Dialog", "center", "Gate.Panel", "");
         },
         R"(pk:Window_AlignWindowPos "Gate.Dialog" "center" "Gate.Panel" "")"},
        {"Window_Show", [](PanelkitCtrlIntf& p) { p.Window_Show("Gate.Dialog", 1); },
         R"(pk:Window_Show "Gate.Dialog" 1)"},
        {"Button_SetCheck", [](PanelkitCtrlIntf& p) { p.Button_SetCheck("Gate.BtnPlay", 0); },
         R"(pk:Button_SetCheck "Gate.BtnPlay" 0)"},
        {"ComboBox_SetList with one item",
         [](PanelkitCtrlIntf& p) { p.ComboBox_SetList("Gate.MonitorList", "", 1, kOneMonitor); },
         R"(pk:ComboBox_SetList "Gate.MonitorList" "" 1 "Lobby")"},
        {"ComboBox_SetList with two items",
         [](PanelkitCtrlIntf& p) { p.ComboBox_SetList("Gate.PatternList", "x", 2, kTwoItems); },
         R"(pk:ComboBox_SetList "Gate.PatternList" "x" 2 "Quad" "Single")"},
        {"ComboBox_SetList with no items",
         [](PanelkitCtrlIntf& p) { p.ComboBox_SetList("Gate.TourList", "", 0, nullptr); },
         R"(pk:ComboBox_SetList "Gate.TourList" "" 0)"},
        {"ComboBox_SetCurSel",
         [](PanelkitCtrlIntf& p) { p.ComboBox_SetCurSel("Gate.TourList", 3); },
         R"(pk:ComboBox_SetCurSel "Gate.TourList" 3)"},
        {"LayoutBlock_Morphing",
         [](PanelkitCtrlIntf& p) { p.LayoutBlock_Morphing("Gate.Layout", 2, 2, 0, 10, 33, ""); },
         R"(pk:LayoutBlock_Morphing "Gate.Layout" 2 2 0 10 33 "")"},
        {"DateTimePicker_QueryValue",
         [](PanelkitCtrlIntf& p) { p.DateTimePicker_QueryValue("Gate.Picker", "Gate.SeekTime"); },
         R"(pk:DateTimePicker_QueryValue "Gate.Picker" "Gate.SeekTime")"},
        {"OnEvent", [](PanelkitCtrlIntf& p) { p.OnEvent("Gate.LayoutD4", "Gate.SetFocus"); },
         R"(pk:OnEvent "Gate.LayoutD4" "Gate.SetFocus")"},
        {"DateTimePicker_QueryValueResult",
         [](PanelkitCtrlIntf& p) {
             // The record has no marks of its own on the wire: its eight integers, from 2009 to
             // -1, stand directly between the texts before and after it.
             p.DateTimePicker_QueryValueResult("Gate.Picker", "Gate.SeekTime", test::sampleTime(),
                                               "ok");
         },
         R"(pk:DateTimePicker_QueryValueResult "Gate.Picker" "Gate.SeekTime" )"
         R"(2009 3 6 7 8 5 59 -1 "ok")"},
        {"DragDrop_DropData",
         [](PanelkitCtrlIntf& p) {
             // The bytes go first and their length follows as a separate integer, so a line can
             // carry a length that disagrees with its bytes.
             p.DragDrop_DropData("Gate.LayoutD4.DropTarget", "Gate.LayoutD4.CamDataDrop",
                                 kDropBytes, 4);
         },
         R"(pk:DragDrop_DropData "Gate.LayoutD4.DropTarget" "Gate.LayoutD4.CamDataDrop" )"
         R"(#02000000 4)"},
        {"ComboBox_ItemChange",
         [](PanelkitCtrlIntf& p) {
             p.ComboBox_ItemChange("Gate.MonitorList", 1, "Lobby", "Gate.MonitorChange");
         },
         R"(pk:ComboBox_ItemChange "Gate.MonitorList" 1 "Lobby" "Gate.MonitorChange")"},
    };
    test::expectEveryOperationRoundTrips(kMake, "pk:", cases);
}

// A negative length makes the sender write no bytes; whatever length a sender
// claims, the receiver is handed no more than the bytes the token holds, and
// never a negative length.
TEST(PanelkitCtrlIntfProxy, DropLengthNeverReachesPastTheBytes) {
    test::ProxyHarness<PanelkitCtrlIntf> harness(kMake, "pk:");
    // The bytes are left out, which gives a bare #, but the -1 itself is sent unchanged. The
    // receiver therefore has to bound the length itself.
    harness.sender->DragDrop_DropData("T", "C", kDropBytes, -1);
    EXPECT_THAT(harness.sent.lines, testing::ElementsAre(R"(pk:DragDrop_DropData "T" "C" # -1)"));

    // The length handed on is the claimed one held between 0 and the bytes present. #0200 is two
    // bytes, so 9 becomes 2; 1 out of four bytes leaves just 02; -7 becomes 0; and 2147483647 with
    // no bytes also becomes 0.
    test::expectDelivered<PanelkitCtrlIntf>(
        kMake, "pk:",
        {
            {"length beyond the bytes", R"(pk:DragDrop_DropData "T" "C" #0200 9)",
             R"(pk:DragDrop_DropData "T" "C" #0200 2)"},
            {"length short of the bytes", R"(pk:DragDrop_DropData "T" "C" #02000000 1)",
             R"(pk:DragDrop_DropData "T" "C" #02 1)"},
            {"negative length", R"(pk:DragDrop_DropData "T" "C" #0200 -7)",
             R"(pk:DragDrop_DropData "T" "C" # 0)"},
            {"no bytes at all", R"(pk:DragDrop_DropData "T" "C" # 2147483647)",
             R"(pk:DragDrop_DropData "T" "C" # 0)"},
        });
}

TEST(PanelkitCtrlIntfProxy, OnlyExactNamesOfItsPrefixAreRecognised) {
    // The arguments are well formed in all three lines, so only the name or the prefix can be the
    // reason. A name that is not recognised is a different outcome from a known name with bad
    // arguments, which the next test covers.
    test::expectNotRecognised<PanelkitCtrlIntf>(
        kMake, "pk:",
        {
            {"unknown name", R"(pk:Window_Blink "Gate.Title")"},
            {"differs only in case", R"(pk:window_setfocus "Gate.LayoutD1")"},
            {"another protocol's prefix", R"(vf:Window_SetFocus "Gate.LayoutD1")"},
        });
}

TEST(PanelkitCtrlIntfProxy, MalformedCommandsApplyNothing) {
    // The count must agree with the tokens that follow: 3 with two items and 2147483647 with one
    // are both refused. Token kinds are strict too, so "1" is no integer and 7 is no text. The
    // record cut short has four of its eight integers, and the text "x" then stands where the
    // fifth belongs. Bytes are a third kind: #00 is no text, and "ab" is no drop data.
    test::expectRejected<PanelkitCtrlIntf>(
        kMake, "pk:",
        {
            {"count larger than the items", R"(pk:ComboBox_SetList "L" "" 3 "A" "B")"},
            {"negative count", R"(pk:ComboBox_SetList "L" "" -1)"},
            {"huge count", R"(pk:ComboBox_SetList "L" "" 2147483647 "A")"},
            {"integer item", R"(pk:ComboBox_SetList "L" "" 1 7)"},
            {"text where an integer goes", R"(pk:Window_Show "W" "1")"},
            {"integer where a text goes", R"(pk:Window_SetFocus 5)"},
            {"missing token", R"(pk:Window_SetWindowPos "W" "" 1 2 3)"},
            {"record cut short", R"(pk:DateTimePicker_QueryValueResult "P" "C" 2026 12 2 22 "x")"},
            {"bytes where a text goes", R"(pk:OnEvent #00 "C")"},
            {"drop without its length", R"(pk:DragDrop_DropData "T" "C" #0200)"},
            {"drop length as a text", R"(pk:DragDrop_DropData "T" "C" #0200 "2")"},
            {"drop data as a text", R"(pk:DragDrop_DropData "T" "C" "ab" 2)"},
        });
}

TEST(PanelkitCtrlIntfProxy, SendOnlyProxyRefusesCommands) {
    // One line names a real operation and the other an unknown one, so the proxy without a
    // delegate is tried with both.
    test::expectSendOnlyProxyRefusesCommands(kMake, "pk:", R"(pk:OnEvent "S" "C")",
                                             R"(pk:Window_Blink "S")");
}

TEST(PanelkitCtrlIntf, BareInterfaceHasNoDelegate) {
    // OnEvent is called on the plain interface, where no proxy has overridden it, so it is the
    // interface's own body that looks for a delegate and finds none.
    test::expectBareInterfaceHasNoDelegate<PanelkitCtrlIntf>(
        "PanelkitCtrlIntf", R"(pk:OnEvent "S" "C")",
        [](PanelkitCtrlIntf& bare) { bare.OnEvent("S", "C"); });
}

} // namespace
} // namespace kx
