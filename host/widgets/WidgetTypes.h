// What a widget service's windows are made of and described by: the kinds of
// widgets, their rectangles, the plans a window is built from, and the party
// the model reports a window's events to.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace kx {
class PanelkitCtrlIntf;
}

namespace kx::host {

// One party the model reports events to: the widget endpoint a module is
// connected to. Its events() face composes the events for later delivery.
class WidgetClient {
public:
    virtual ~WidgetClient() = default;
    virtual PanelkitCtrlIntf& events() = 0;
    virtual const std::string& clientName() const = 0;
};

enum class WidgetKind : uint8_t {
    Window,
    InfoBar,
    ComboBox,
    Button,
    CheckButton,
    DatePicker,
    TimePicker,
    LayoutBlock,
    DisplayWindow,
    Dialog,
};
const char* widgetKindName(WidgetKind kind);

struct WidgetRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The rectangle cut to what a screen can hold: positions within +-65536 and
// sizes within 0..65536. Rectangles come from commands; cut like this, the
// layout arithmetic on them can never overflow.
WidgetRect clampToScreen(WidgetRect rect);

// One widget of a window plan; names are relative to the window's name.
struct WidgetPlan {
    std::string name;
    WidgetKind kind = WidgetKind::Button;
    std::string parent; // empty: the window's top level
    WidgetRect rect;
    std::string text;
    bool shown = true;
    // Events the window sends on its own: widget event -> cookie suffix (the
    // cookie is the window name, a full stop and the suffix).
    std::map<std::string, std::string> ownEvents;
    // A check button of a group: checking it unchecks the others of the group.
    std::string group;
};

// A whole window as its builder (the host's helper) describes it.
struct WindowPlan {
    std::string name; // every widget is named "<name>.<widget name>"
    std::vector<WidgetPlan> widgets;
};

// An operator's action that the model refuses: unknown widget, wrong kind...
class WidgetActionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace kx::host
