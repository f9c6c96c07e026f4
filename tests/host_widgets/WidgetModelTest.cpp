// The widget model tells a view every state change an operator or a client
// causes, so a view that follows it never shows a stale widget.
#include "widgets/WidgetModel.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "Panelkit/PanelkitCtrlIntf.h"
#include "widgets/PadWindowLayout.h"

namespace kx::host {
namespace {

// A client that takes every event and does nothing with it.
class QuietClient final : public WidgetClient, public PanelkitCtrlIntf {
public:
    PanelkitCtrlIntf& events() override { return *this; }
    const std::string& clientName() const override { return name; }
    void OnEvent(const char*, const char*) override {}
    void ComboBox_ItemChange(const char*, int, const char*, const char*) override {}
    std::string name = "quiet";
};

TEST(WidgetModel, TellsTheViewOfEveryChange) {
    WidgetModel model;
    QuietClient client;
    model.createWindow(buildPadWindow({"Gate", ":use_play_panel:", {0, 0, 640, 480}}), &client);
    const char* const lobby[] = {"Lobby", "Gate"};
    model.appendToList("Gate.MonitorList", 2, lobby);
    model.show("Gate.DSPDlg", 1);
    model.click("Gate.DSPDlg.2x2.1");

    const struct {
        std::function<void()> act;
        std::set<std::string> changed;
        const char* why;
    } cases[] = {
        {[&] { model.select("Gate.MonitorList", 1); }, {"Gate.MonitorList"}, "a selection"},
        {[&] { model.click("Gate.DSPDlg.2x2.2"); },
         {"Gate.DSPDlg.2x2.2", "Gate.DSPDlg.2x2.1"},
         "a choice unchecks the one before it"},
        {[&] { model.morphLayout("Gate.MonitorPattern", 3, 3); },
         {"Gate.MonitorPattern", "Gate.LayoutD10", "Gate.LayoutD11", "Gate.LayoutD12",
          "Gate.LayoutD13", "Gate.LayoutD14", "Gate.LayoutD15", "Gate.LayoutD16"},
         "a grid hides the windows outside it"},
        {[&] { model.setPickerDate("Gate.SeekDate", 2009, 3, 7); }, {"Gate.SeekDate"}, "a date"},
        {[&] { model.setPickerTime("Gate.SeekTime", 8, 5, 0); }, {"Gate.SeekTime"}, "a time"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::set<std::string> changed;
        model.setChangeListener([&](const WidgetModel::Widget& w) { changed.insert(w.name); });
        c.act();
        EXPECT_EQ(changed, c.changed);
    }
}

} // namespace
} // namespace kx::host
