// The state of every window and widget a widget service runs, without a
// screen: what a real widget service would show, and the events it would send.
// The headless widget service and the browser pad present this same model.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Basekit/Subscribers.h"
#include "Panelkit/SystemTimeRec.h"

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

// Lives on the loop's thread. Clients are not owned and outlive the model's
// use of them (the widget service owns both and drops a client's
// subscriptions before the client goes).
class WidgetModel {
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const {
            return std::hash<std::string_view>{}(name);
        }
    };
    // Widget name within its window -> its place in the window's widgets.
    using NameTable = std::unordered_map<std::string, uint32_t, NameHash, std::equal_to<>>;

public:
    struct Subscription {
        WidgetClient* client;   // not owned
        std::string_view event; // interned: lives as long as the model
        std::string cookie;
    };
    // Widget event -> cookie suffix, as a plan gives them.
    using OwnEvents = std::map<std::string, std::string, std::less<>>;
    // Kept compact: a host holds dozens of these per pad, thousands of pads.
    // Texts that repeat from pad to pad (parent names, groups, events, sets
    // of own events) are held once by the model; the views and the pointer
    // lead there and live as long as the model.
    struct Widget {
        std::string name;        // full name
        std::string window;      // the name of the window that holds it
        std::string_view parent; // full name, empty for a top-level widget
        std::string text;
        std::string style;
        std::string_view group;
        std::vector<std::string> items;
        // In the order subscribed; a client has at most one per event.
        std::vector<Subscription> subscriptions;
        const OwnEvents* ownEvents = nullptr; // shared; null: none
        WidgetRect rect;
        SystemTimeRec value; // date and time pickers
        int selection = -1;
        int gridX = 0;
        int gridY = 0;
        WidgetKind kind = WidgetKind::Button;
        bool shown = true;
        bool checked = false;
        bool dropTarget = false;
    };
    struct Window {
        std::string name;
        WidgetClient* owner = nullptr; // not owned: gets the window's own events and drops
        std::string focus;             // full name of the focused widget, or empty
        std::vector<Widget> widgets;   // in the order made; never grows once built
        // Finds its widgets by their names within it; shared by the windows
        // built from plans with the same names.
        const NameTable* names = nullptr;
    };

    // Builds (or rebuilds) the window; owner receives its own events and drops.
    void createWindow(const WindowPlan& plan, WidgetClient* owner);
    // The widget becomes a drop target; drops on it reach the window's owner.
    // Returns false for an unknown widget.
    bool addDropTarget(std::string_view widget);
    // Forgets every subscription and window of the client.
    void forgetClient(WidgetClient* client);

    // Operations a client asks for (PanelkitCtrlIntf). Unknown widgets are
    // logged at WARN and ignored, as a widget service does.
    void setEvent(WidgetClient* client, const char* widget, const char* event, const char* cookie);
    void setFocus(const char* widget);
    void setBackgroundStyle(const char* widget, const char* style);
    void setText(const char* widget, const char* text);
    void setWindowPos(const char* widget, const char* flags, int x, int y, int width, int height);
    void alignWindowPos(const char* widget, const char* alignment, const char* reference);
    void show(const char* widget, int show);
    void setCheck(const char* widget, int checked);
    void appendToList(const char* list, int count, const char* const* items);
    void setSelection(const char* list, int index);
    // Arranges the block's first x*y windows (in the order made) as an x-by-y
    // grid filling the block, and hides the others.
    void morphLayout(const char* block, int x, int y);
    void queryPicker(WidgetClient* client, const char* picker, const char* cookie);

    // What an operator does. Throw WidgetActionError for a widget that does
    // not exist or cannot take the action.
    void click(std::string_view widget);
    void doubleClick(std::string_view widget);
    void focus(std::string_view widget);
    void select(std::string_view list, int index);
    void setPickerDate(std::string_view picker, int year, int month, int day);
    void setPickerTime(std::string_view picker, int hour, int minute, int second);
    // Drops the payload of the kind ("CamDataDrop" ...) on a display window.
    void drop(std::string_view widget, std::string_view kind, const std::string& payload);

    // Called after each change of a widget's state, and for every widget of
    // a window just built, with the widget: for views that follow the model.
    // The listener stays registered while the result lives.
    using ChangeListener = std::function<void(const Widget&)>;
    [[nodiscard]] kx::Subscription onChange(ChangeListener listener) {
        return listeners_.add(std::move(listener));
    }

    const Widget* find(std::string_view name) const;
    const Window* findWindow(std::string_view name) const;
    // Every window and widget, one line each, in the order they were made.
    void print(std::ostream& out) const;

private:
    Widget* locate(std::string_view name) const;
    Widget* lookup(std::string_view name, const char* operation);
    Widget& require(std::string_view name);
    void moveFocus(Widget& widget);
    void fire(const Widget& widget, std::string_view event);
    void sendOwnEvent(const Widget& widget, std::string_view event);
    void changed(const Widget& widget);
    std::string_view intern(std::string_view text);

    // A widget is found through its window: a window name is the text before
    // one of the full name's full stops. Windows are hashed by name: every
    // call of a client looks a widget up, with thousands of pads.
    // Nodes stay where they are, so pointers into their widgets hold.
    std::unordered_map<std::string, Window, NameHash, std::equal_to<>> windows_;
    std::vector<std::string> windowOrder_;
    // Texts that widgets of many windows share (groups, events, parent names)
    // and the sets of own events, each stored once.
    std::unordered_set<std::string, NameHash, std::equal_to<>> interned_;
    std::set<OwnEvents> ownEventSets_;
    std::map<std::vector<std::string>, NameTable> nameTables_;
    // Full names that more than one window made: the widget of the window
    // built last, or null once a window that made it is rebuilt or gone.
    std::unordered_map<std::string, Widget*, NameHash, std::equal_to<>> shared_;
    // The window the last lookup landed in: the calls that answer one event
    // name the widgets of one pad, so the next lookup tries it first.
    mutable const Window* recent_ = nullptr;
    Subscribers<ChangeListener> listeners_;
};

} // namespace kx::host
