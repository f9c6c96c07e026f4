// The widget model tells a view every state change an operator or a client
// causes, so a view that follows it never shows a stale widget.
#include "widgets/WidgetModel.h"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Panelkit/PanelkitCtrlIntf.h"
#include "widgets/OperatorActions.h"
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
    OperatorActions operatorActions(model);
    QuietClient client;
    model.createWindow(buildPadWindow({"Gate", ":use_play_panel:", {0, 0, 640, 480}}), &client);
    const char* const lobby[] = {"Lobby", "Gate"};
    model.appendToList("Gate.MonitorList", 2, lobby);
    model.show("Gate.DSPDlg", 1);
    operatorActions.click("Gate.DSPDlg.2x2.1");

    const struct {
        std::function<void()> act;
        std::set<std::string> changed;
        const char* why;
    } cases[] = {
        {[&] { operatorActions.select("Gate.MonitorList", 1); },
         {"Gate.MonitorList"},
         "a selection"},
        {[&] { operatorActions.click("Gate.DSPDlg.2x2.2"); },
         {"Gate.DSPDlg.2x2.2", "Gate.DSPDlg.2x2.1"},
         "a choice unchecks the one before it"},
        {[&] { model.morphLayout("Gate.MonitorPattern", 3, 3); },
         {"Gate.MonitorPattern", "Gate.LayoutD1", "Gate.LayoutD2", "Gate.LayoutD3", "Gate.LayoutD4",
          "Gate.LayoutD5", "Gate.LayoutD6", "Gate.LayoutD7", "Gate.LayoutD8", "Gate.LayoutD9",
          "Gate.LayoutD10", "Gate.LayoutD11", "Gate.LayoutD12", "Gate.LayoutD13", "Gate.LayoutD14",
          "Gate.LayoutD15", "Gate.LayoutD16"},
         "a grid resizes the windows inside it and hides the others"},
        {[&] { operatorActions.setPickerDate("Gate.SeekDate", 2009, 3, 7); },
         {"Gate.SeekDate"},
         "a date"},
        {[&] { operatorActions.setPickerTime("Gate.SeekTime", 8, 5, 0); },
         {"Gate.SeekTime"},
         "a time"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::set<std::string> changed;
        auto subscription =
            model.onChange([&](const WidgetModel::Widget& w) { changed.emplace(w.name); });
        c.act();
        EXPECT_EQ(changed, c.changed);
    }
}

} // namespace
} // namespace kx::host

namespace kx::host {
namespace {

// The block's windows as an x-by-y grid that fills the block exactly.
// A client that writes down the events it gets.
class RecordingClient final : public WidgetClient, public PanelkitCtrlIntf {
public:
    explicit RecordingClient(std::vector<std::string>& heard, std::string name)
        : heard_(heard), name_(std::move(name)) {}
    PanelkitCtrlIntf& events() override { return *this; }
    const std::string& clientName() const override { return name_; }
    void OnEvent(const char* widget, const char* cookie) override {
        heard_.push_back(name_ + " " + widget + " " + cookie);
    }

private:
    std::vector<std::string>& heard_;
    std::string name_;
};

TEST(WidgetModel, EventsReachTheSubscriptionsInTheOrderMadeWithTheirLatestCookies) {
    WidgetModel model;
    OperatorActions operatorActions(model);
    std::vector<std::string> heard;
    RecordingClient first(heard, "first");
    RecordingClient second(heard, "second");
    RecordingClient third(heard, "third");
    model.createWindow(buildPadWindow({"Gate", "", {0, 0, 640, 480}}), &first);
    model.setEvent(&second, "Gate.LayoutD2", "SetFocus", "Gate.SetFocus");
    model.setEvent(&first, "Gate.LayoutD1", "SetFocus", "Gate.SetFocus");
    model.setEvent(&third, "Gate.LayoutD2", "SetFocus", "Gate.Third");
    model.setEvent(&first, "Gate.LayoutD2", "SetFocus", "Gate.SetFocus");
    model.setEvent(&second, "Gate.LayoutD2", "LButtonUp", "Gate.Click");
    // Cookies changed often enough that the window's cookies are made again:
    // ones that do not start with the window's name, then more ends under it
    // than the model keeps, the last of which the window keeps.
    for (int i = 0; i < 300; ++i)
        model.setEvent(&third, "Gate.LayoutD2", "SetFocus", ("Third" + std::to_string(i)).c_str());
    for (int i = 0; i < 4200; ++i)
        model.setEvent(&third, "Gate.LayoutD2", "SetFocus",
                       ("Gate.Third" + std::to_string(i)).c_str());
    model.forgetClient(&second);

    operatorActions.focus("Gate.LayoutD2");
    operatorActions.focus("Gate.LayoutD1");
    operatorActions.click("Gate.LayoutD2");
    EXPECT_EQ(heard, (std::vector<std::string>{
                         "third Gate.LayoutD2 Gate.Third4199", "first Gate.LayoutD2 Gate.SetFocus",
                         "first Gate.LayoutD1 Gate.SetFocus", "third Gate.LayoutD2 Gate.Third4199",
                         "first Gate.LayoutD2 Gate.SetFocus"}));

    // The event names the widget in full however long its name: the longest
    // made in the model's buffer, and one past it.
    for (const size_t padLength : {117u, 118u}) {
        const std::string pad(padLength, 'P');
        const std::string widget = pad + ".LayoutD3";
        model.createWindow(buildPadWindow({pad, "", {0, 0, 640, 480}}), &first);
        model.setEvent(&first, widget.c_str(), "SetFocus", "Long.SetFocus");
        operatorActions.focus(widget);
        EXPECT_EQ(heard.back(), "first " + widget + " Long.SetFocus") << widget.size();
    }
}

TEST(WidgetModel, MorphingArrangesTheGrid) {
    WidgetModel model;
    QuietClient client;
    model.createWindow(buildPadWindow({"Gate", "", {0, 0, 640, 480}}), &client);
    const WidgetRect block = model.find("Gate.MonitorPattern")->rect;
    const struct {
        int x, y;
    } grids[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {3, 2}, {0, 0}, {1000, 1}};
    for (const auto& g : grids) {
        SCOPED_TRACE(std::to_string(g.x) + "x" + std::to_string(g.y));
        model.morphLayout("Gate.MonitorPattern", g.x, g.y);
        const int columns = std::min(g.x, 16);
        const int cells = std::min(columns * g.y, 16);
        long area = 0;
        for (int i = 0; i < 16; ++i) {
            const auto* w = model.find("Gate.LayoutD" + std::to_string(i + 1));
            EXPECT_EQ(w->shown(), i < cells) << w->name;
            if (!w->shown())
                continue;
            EXPECT_EQ(w->rect.x, (i % columns) * block.width / columns) << w->name;
            EXPECT_GE(w->rect.x + w->rect.width, 0);
            EXPECT_LE(w->rect.x + w->rect.width, block.width) << w->name;
            EXPECT_LE(w->rect.y + w->rect.height, block.height) << w->name;
            area += static_cast<long>(w->rect.width) * w->rect.height;
        }
        if (cells == columns * g.y && cells > 0) {
            EXPECT_EQ(area, static_cast<long>(block.width) * block.height) << "no gaps";
        }
    }
}

} // namespace
// Names are found the same way whatever was looked up before: a pad's own
// widgets, another pad's, and a full name that two windows both make (a pad
// "Gate" with a widget "East.Btn" and a pad "Gate.East" with "Btn"), where
// the window built later wins, as it did when it was built.
TEST(WidgetModel, FindsWidgetsByFullNameWhateverCameBefore) {
    WidgetModel model;
    QuietClient client;
    auto plan = [](std::string name, const std::vector<std::string>& widgets) {
        WindowPlan window{std::move(name), {}};
        for (auto& widget : widgets) {
            WidgetPlan button;
            button.name = widget;
            window.widgets.push_back(std::move(button));
        }
        return window;
    };
    model.createWindow(plan("Gate", {"Main", "East.Btn"}), &client);
    model.createWindow(plan("Yard", {"Main", "East.Btn"}), &client);
    model.createWindow(plan("Gate.East", {"Btn", "Other"}), &client);
    const struct {
        const char* before; // looked up first, so its window is tried first
        const char* name;
        const char* window; // of the widget found; null: none
    } cases[] = {
        {"Gate.Main", "Gate.Main", "Gate"},
        {"Yard.Main", "Gate.Main", "Gate"},
        {"Gate.Main", "Yard.East.Btn", "Yard"},
        {"Gate.Main", "Gate.East.Btn", "Gate.East"},
        {"Gate.East.Other", "Gate.East.Btn", "Gate.East"},
        {"Gate.Main", "Gate.East.Other", "Gate.East"},
        {"Gate.Main", "Gate.Nothing", nullptr},
        {"Yard.Main", "Yard.", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " then " + c.name);
        ASSERT_NE(model.find(c.before), nullptr);
        const WidgetModel::Widget* found = model.find(c.name);
        if (c.window == nullptr) {
            EXPECT_EQ(found, nullptr);
            continue;
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->name, c.name);
        EXPECT_EQ(found->window(), c.window);
    }
}

// Styles are kept in a table per window, apart from the widgets: each widget
// still shows its own, pads built from the same plan do not share them, and
// a rebuilt window starts without any.
TEST(WidgetModel, EveryWidgetKeepsItsOwnStyle) {
    WidgetModel model;
    QuietClient client;
    for (const char* pad : {"Gate", "Yard"})
        model.createWindow(buildPadWindow({pad, "", {0, 0, 640, 480}}), &client);
    model.setBackgroundStyle("Gate.LayoutD1", "SD_ActiveDisplayWindow");
    model.setBackgroundStyle("Gate.LayoutD2", "SD_DisplayWindow");
    model.setBackgroundStyle("Yard.LayoutD1", "SD_DisplayWindow");
    model.setBackgroundStyle("Gate.LayoutD2", "SD_ActiveDisplayWindow");
    model.setBackgroundStyle("Gate.NoSuchWidget", "SD_DisplayWindow");
    const struct {
        const char* widget;
        const char* style;
    } styled[] = {
        {"Gate.LayoutD1", "SD_ActiveDisplayWindow"},
        {"Gate.LayoutD2", "SD_ActiveDisplayWindow"},
        {"Gate.LayoutD3", ""},
        {"Yard.LayoutD1", "SD_DisplayWindow"},
        {"Yard.LayoutD2", ""},
    };
    for (const auto& c : styled) {
        SCOPED_TRACE(c.widget);
        ASSERT_NE(model.find(c.widget), nullptr);
        EXPECT_EQ(model.find(c.widget)->style(), c.style);
    }
    model.createWindow(buildPadWindow({"Gate", "", {0, 0, 640, 480}}), &client);
    EXPECT_EQ(model.find("Gate.LayoutD1")->style(), "");
    EXPECT_EQ(model.find("Yard.LayoutD1")->style(), "SD_DisplayWindow");
}

} // namespace kx::host
