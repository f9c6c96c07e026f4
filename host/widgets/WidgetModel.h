// The state of every window and widget a widget service runs, without a
// screen: what a real widget service would show, and the events it would send.
// The headless widget service and the browser pad present this same model.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Basekit/NameIndex.h"
#include "Basekit/Subscribers.h"
#include "Panelkit/SystemTimeRec.h"
#include "widgets/InternedTexts.h"
#include "widgets/WidgetTypes.h"

namespace kx::host {

// Lives on the loop's thread. Clients are not owned and outlive the model's
// use of them (the widget service owns both and drops a client's
// subscriptions before the client goes).
//
// Laid out for the events it answers with thousands of pads, where each
// event's data is cold: a pad's widgets lie together in its window, texts
// that repeat from pad to pad are held once (InternedTexts), styles (sixteen
// change at once when a layout changes) lie side by side in one table per
// window, and a widget is found through a name table that the windows built
// from the same plan share, so finding one reads no per-pad strings.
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
    struct Window;
    // The views and pointers lead into the model's pool or the widget's
    // window and live as long as the model.
    struct Widget {
        // What every event reads comes first, so that a widget's first line
        // or two answer it: the reachability walk (home, parentIndex, shown)
        // and the events it fires (subscriptions, name).
        const Window* home = nullptr; // the window that holds it
        uint32_t index = 0;           // its place among its window's widgets
        int32_t parentIndex = -1;     // its parent's place there; -1: none
        WidgetKind kind = WidgetKind::Button;
        bool shown = true;
        bool checked = false;
        bool dropTarget = false;
        int selection = -1; // placed here to fill out the flags' word
        // In the order subscribed; a client has at most one per event.
        std::vector<Subscription> subscriptions;
        std::string name;                     // full name
        std::string_view window;              // the name of the window that holds it
        std::string_view parent;              // full name, empty for a top-level widget
        const OwnEvents* ownEvents = nullptr; // shared; null: none
        std::string text;
        std::string_view group;
        std::vector<std::string> items;
        WidgetRect rect;
        SystemTimeRec value; // date and time pickers
        int gridX = 0;
        int gridY = 0;

        std::string_view style() const;
    };
    struct Window {
        std::string name;
        WidgetClient* owner = nullptr; // not owned: gets the window's own events and drops
        // The focused widget's full name (a view of it), or empty.
        std::string_view focus;
        std::vector<Widget> widgets; // in the order made; never grows once built
        // The widgets' styles, by their places; entries of the model's pool.
        std::vector<const std::string*> styles;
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

    // Called after each change of a widget's state, and for every widget of
    // a window just built, with the widget: for views that follow the model.
    // The listener stays registered while the result lives.
    using ChangeListener = std::function<void(const Widget&)>;
    [[nodiscard]] kx::Subscription onChange(ChangeListener listener) {
        return listeners_.add(std::move(listener));
    }

    const Widget* find(std::string_view name) const;
    const Window* findWindow(std::string_view name) const;
    // Every window's name, in the order they were made.
    const std::vector<std::string>& windowOrder() const { return windowOrder_; }

private:
    // Works on the widgets with the model's own means: finding, events, changes.
    friend class OperatorActions;

    // Where a widget lies: its window and its place among the widgets there.
    struct Place {
        Window* window = nullptr;
        uint32_t index = 0;
        explicit operator bool() const { return window != nullptr; }
        Widget* widget() const { return window ? &window->widgets[index] : nullptr; }
    };
    Place place(std::string_view name) const;
    Place lookupPlace(std::string_view name, const char* operation);
    Widget* locate(std::string_view name) const { return place(name).widget(); }
    Widget* lookup(std::string_view name, const char* operation) {
        return lookupPlace(name, operation).widget();
    }
    void moveFocus(Widget& widget);
    void fire(const Widget& widget, std::string_view event);
    void sendOwnEvent(const Widget& widget, std::string_view event);
    void changed(const Widget& widget);

    // A widget is found through its window: a window name is the text before
    // one of the full name's full stops. Windows are hashed by name: every
    // call of a client looks a widget up, with thousands of pads.
    // Nodes stay where they are, so pointers into their widgets hold.
    std::unordered_map<std::string, Window, NameHash, std::equal_to<>> windows_;
    NameIndex<Window> index_; // the same windows, found in fewer memory trips
    std::vector<std::string> windowOrder_;
    InternedTexts texts_;
    std::map<std::vector<std::string>, NameTable> nameTables_;
    // Full names that more than one window made: the widget of the window
    // built last, or null once a window that made it is rebuilt or gone.
    std::unordered_map<std::string, Widget*, NameHash, std::equal_to<>> shared_;
    // The window the last lookup landed in: the calls that answer one event
    // name the widgets of one pad, so the next lookup tries it first.
    mutable const Window* recent_ = nullptr;
    Subscribers<ChangeListener> listeners_;
};

inline std::string_view WidgetModel::Widget::style() const { return *home->styles[index]; }

} // namespace kx::host
