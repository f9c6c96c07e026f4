// The state of every window and widget a widget service runs, without a
// screen: what a real widget service would show, and the events it would send.
// The headless widget service and the browser pad present this same model.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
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
// event's data is cold: a pad's widgets lie together in its window, small,
// with what few kinds use in tables beside them; texts that repeat from pad
// to pad are held once (InternedTexts), and so are the ends of cookies that
// start with their window's name; a window's names and other cookies lie in
// one block each; styles (sixteen change at once when a layout changes) and the
// parents and shown flags the operator's reach is judged by lie side by side
// in tables of the window; and a widget is found through a name table that
// the windows built from the same plan share, so finding one reads no
// per-pad strings.
class WidgetModel {
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const {
            return std::hash<std::string_view>{}(name);
        }
    };
    // The names of a plan's widgets, relative to the window's name.
    struct NameTable {
        // Name -> its place in the window's widgets.
        std::unordered_map<std::string, uint32_t, NameHash, std::equal_to<>> places;
        const std::vector<std::string>* byPlace = nullptr; // the plan's, in order
        bool unique = true;                                // no name twice
    };

public:
    struct Window;
    // The views and pointers lead into the model's pool or the widget's
    // window and live as long as the model. What only some widgets have (a
    // list's items, a picker's value, a block's grid, a check button's group,
    // a text, own events) lies in tables of the window, so that a widget
    // takes 56 bytes and a pad's widgets few lines.
    struct Widget {
        // What an event reads comes first, in the first 16 bytes: the
        // window, the place there and the events it fires.
        const Window* home = nullptr;   // the window that holds it
        uint32_t index = 0;             // its place among its window's widgets
        int32_t firstSubscription = -1; // in its window's subscriptions; -1: none
        std::string_view name;          // full name; followed by a NUL in its window's names
        WidgetRect rect;
        uint16_t slot = 0;           // its entry in the window's table for its kind
        uint16_t textSlot = kNoText; // its entry in the window's texts
        WidgetKind kind = WidgetKind::Button;
        bool checked = false;
        bool dropTarget = false;

        static constexpr uint16_t kNoText = UINT16_MAX;

        std::string_view window() const; // the name of the window that holds it
        std::string_view parent() const; // full name, empty for a top-level widget
        bool shown() const;
        std::string_view style() const;
        std::string_view text() const;  // empty for none
        std::string_view group() const; // a check button's; empty for none
        // A list's; empty and -1 for other kinds.
        const std::vector<std::string>& items() const;
        int selection() const;
        // A date or time picker's.
        const SystemTimeRec& value() const;
        // A layout block's columns and rows.
        struct Grid {
            int x = 4; // until told otherwise a block shows all its windows, four by four
            int y = 4;
        };
        Grid grid() const;
        const OwnEvents* ownEvents() const; // shared; null: none
    };
    static_assert(sizeof(Widget) <= 56, "eight widgets to seven cache lines");
    struct Subscription {
        WidgetClient* client;     // not owned
        const std::string* event; // interned: lives as long as the model
        // Where its text starts in the window's cookies; or, with kUnderWindow
        // set, the model's cookie end it has after the window's name and a
        // full stop, as the cookies of a pad's own module do.
        uint32_t cookie;
        int32_t next; // the widget's next one; -1: none

        static constexpr uint32_t kUnderWindow = 0x80000000;
        bool hasCookieEnd() const { return (cookie & kUnderWindow) != 0; }
    };
    struct List {
        std::vector<std::string> items;
        int selection = -1;
    };
    // A window's hot tables: two bytes a widget, a cache line's worth of
    // widgets to a row.
    struct alignas(64) CellRow {
        static constexpr uint32_t kCells = 32;
        std::array<uint16_t, kCells> cells{};
    };
    // Aligned to a line, with what an event reads in its first line: the
    // name it is found by, its name table, its tables, its focus and where
    // its widgets are.
    struct alignas(64) Window {
        std::string name;
        // Finds its widgets by their names within it; shared by the windows
        // built from plans with the same names.
        const NameTable* names = nullptr;
        // By place, first for the operator's reachability walk: the parent's
        // place (kNoParent: none) and, in the top bit, whether it is shown;
        // then, from the row styleRow on, the style's id. A focus event
        // walks one row and restyles the sixteen display windows in another.
        std::unique_ptr<CellRow[]> cells;
        int32_t focus = -1;          // the focused widget's place, or -1
        uint32_t styleRow = 0;       // the first row of styles in cells
        std::vector<Widget> widgets; // in the order made; never grows once built
        // The widgets' subscriptions, each widget's chained in the order made,
        // and the cookies that are not a cookie end under the window's name,
        // each once and followed by a NUL: an event reads both from the
        // window's second line.
        std::vector<Subscription> subscriptions;
        std::string cookies;
        WidgetClient* owner = nullptr; // not owned: gets the window's own events and drops
        std::string fullNames;         // every widget's full name, each followed by a NUL
        // The texts by text slot: a plan's (the same from pad to pad) lie in
        // the model's pool, one a client set in ownTexts.
        std::vector<const std::string*> texts;
        std::map<uint16_t, std::string> ownTexts; // by text slot
        std::vector<List> lists;
        std::vector<SystemTimeRec> pickerValues;
        std::vector<Widget::Grid> grids;
        std::vector<const std::string*> groups; // check buttons' groups, in the pool
        // By place, in the order made: the widgets with own events, and those
        // whose parent is not a widget of the window (a name only).
        std::vector<std::pair<uint32_t, const OwnEvents*>> ownEvents;
        std::vector<std::pair<uint32_t, std::string_view>> outsideParents;
        const std::vector<const std::string*>* styleTexts = nullptr; // the model's, by id

        static constexpr uint16_t kShown = 0x8000;
        static constexpr uint16_t kNoParent = 0x7fff;
        // The most widgets a window holds: their places fit the cells.
        static constexpr size_t kMostWidgets = kNoParent;

        uint16_t& reachCell(uint32_t index) {
            return cells[index / CellRow::kCells].cells[index % CellRow::kCells];
        }
        uint16_t reachCell(uint32_t index) const {
            return const_cast<Window&>(*this).reachCell(index);
        }
        uint16_t& styleCell(uint32_t index) {
            return cells[styleRow + index / CellRow::kCells].cells[index % CellRow::kCells];
        }
        uint16_t styleCell(uint32_t index) const {
            return const_cast<Window&>(*this).styleCell(index);
        }
        bool shownAt(uint32_t index) const { return (reachCell(index) & kShown) != 0; }
        int parentAt(uint32_t index) const {
            const int parent = reachCell(index) & kNoParent;
            return parent == kNoParent ? -1 : parent;
        }
        std::string_view focusName() const {
            return focus < 0 ? std::string_view() : widgets[static_cast<size_t>(focus)].name;
        }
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
    static Window& windowOf(const Widget& widget) { return const_cast<Window&>(*widget.home); }
    static void setShown(Widget& widget, bool shown);
    void moveFocus(Widget& widget);
    // Calls each of the widget's subscriptions to the event with its client
    // and its cookie, in the order subscribed.
    template <class Call>
    void forEachSubscriber(const Widget& widget, std::string_view event, const Call& call) const {
        const Window& window = *widget.home;
        MadeText made;
        for (int32_t at = widget.firstSubscription; at >= 0;) {
            const Subscription& s = window.subscriptions[static_cast<size_t>(at)];
            if (*s.event == event)
                call(*s.client, cookieText(window, s, made));
            at = s.next;
        }
    }
    void fire(const Widget& widget, std::string_view event);
    // A name or a cookie made from a window's name, a full stop and the rest,
    // which every pad shares: the pad's own copy would be one more cold line
    // on an event's way with thousands of pads.
    using MadeText = std::array<char, 128>;
    // The text in made; null when it does not fit there.
    static const char* underWindow(const Window& window, std::string_view rest, MadeText& made);
    // The widget's full name, in made when it fits there.
    static const char* fullName(const Widget& widget, MadeText& made);
    // The subscription's cookie, in made when it is a cookie end.
    const char* cookieText(const Window& window, const Subscription& s, MadeText& made) const;
    // The subscription's entry for the cookie: a cookie end (new ones while
    // there are fewer than kMostCookieEnds), or in the window's cookies.
    uint32_t cookieEntry(Window& window, std::string_view cookie);
    // The style's id; false when there are too many styles for one more.
    bool styleId(std::string_view style, uint16_t& id);
    // Drops the subscriptions the test selects, relinking the others.
    template <class Test> static void dropSubscriptions(Window& window, const Test& test);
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
    // Every style set, by id (the empty one is 0), and the ids by the pool's entries.
    std::vector<const std::string*> styleTexts_{texts_.entry("")};
    std::unordered_map<const std::string*, uint16_t> styleIds_{{texts_.entry(""), 0}};
    std::array<uint16_t, 2> recentStyles_{}; // the last two found, most recent first
    std::map<std::vector<std::string>, NameTable> nameTables_;
    // What cookies have after their window's name, by id, and the ids by text.
    // Bounded: a client that names each cookie anew has the rest kept in
    // their windows, whose cookies are made again once many are unused.
    static constexpr size_t kMostCookieEnds = 4096;
    std::vector<const std::string*> cookieEnds_;
    std::unordered_map<std::string, uint32_t, NameHash, std::equal_to<>> cookieEndIds_;
    // Full names that more than one window made: the widget of the window
    // built last, or null once a window that made it is rebuilt or gone.
    std::unordered_map<std::string, Widget*, NameHash, std::equal_to<>> shared_;
    // The window the last lookup landed in: the calls that answer one event
    // name the widgets of one pad, so the next lookup tries it first.
    mutable const Window* recent_ = nullptr;
    // And the place found last there: clients name a run of widgets in the
    // order made (sixteen styles), so the one after it is tried before hashing.
    mutable uint32_t recentPlace_ = 0;
    Subscribers<ChangeListener> listeners_;
};

inline std::string_view WidgetModel::Widget::window() const { return home->name; }
inline bool WidgetModel::Widget::shown() const { return home->shownAt(index); }
inline std::string_view WidgetModel::Widget::style() const {
    return *(*home->styleTexts)[home->styleCell(index)];
}

} // namespace kx::host
