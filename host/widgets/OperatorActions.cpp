// The operator's actions: each finds the widget as the screen would let the
// operator reach it, then changes it and fires its events through the model.
#include "widgets/OperatorActions.h"

#include <chrono>

#include "Panelkit/PanelkitCtrlIntf.h"

namespace kx::host {
namespace {

// Carries out what an operator does on a widget given by name. Each action first passes require(),
// which throws WidgetActionError for a widget that is missing or hidden, then checks the kind and
// values, and only then changes state. Changes are reported through the model's changed(), and
// clicks, selections and drops also send events to clients. A refused action therefore leaves the
// model as it was.
constexpr const char* kDropTargetSuffix = ".DropTarget"; // what the module cuts off again

} // namespace

OperatorActions::Widget& OperatorActions::require(std::string_view name) {
    const WidgetModel::Place found = model_.place(name);
    if (!found)
        throw WidgetActionError("no widget " + std::string(name));
    // A widget inside a hidden one (a closed dialog, a display window outside
    // the grid) cannot be reached by the operator. The window's reach table
    // answers this without reading the widgets.
    const Window& window = *found.window;
    // Climbs from the widget itself through its parents by index until a negative one ends the
    // chain. A shown button in a hidden dialog is refused at the second step.
    for (int at = static_cast<int>(found.index); at >= 0;) {
        if (!window.shownAt(static_cast<uint32_t>(at)))
            throw WidgetActionError("widget " + std::string(name) + " is not shown");
        at = window.parentAt(static_cast<uint32_t>(at));
    }
    return *found.widget();
}

void OperatorActions::click(std::string_view name) {
    Widget& widget = require(name);
    // The focus moves before the click's events are fired, so the model already has the new focus
    // when they go out.
    if (widget.kind == WidgetKind::DisplayWindow)
        model_.moveFocus(widget);
    if (widget.kind == WidgetKind::CheckButton) {
        // A click only ever checks: a second click leaves the button checked and still fires the
        // events. It is cleared by a click on another button of its group, so one without a group
        // stays checked here.
        widget.checked = true;
        model_.changed(widget);
        // A group lies within one window: only its widgets are looked at.
        if (const std::string_view group = widget.group(); !group.empty())
            for (Widget& sibling : WidgetModel::windowOf(widget).widgets)
                if (&sibling != &widget && sibling.checked && sibling.group() == group) {
                    // Only siblings that were checked get here, so the rest of the group is not
                    // reported as changed.
                    sibling.checked = false;
                    model_.changed(sibling);
                }
    }
    model_.fire(widget, "LButtonUp");
    model_.sendOwnEvent(widget, "LButtonUp");
}

void OperatorActions::doubleClick(std::string_view name) {
    Widget& widget = require(name);
    model_.fire(widget, "LButtonDblClk");
    model_.sendOwnEvent(widget, "LButtonDblClk");
}

void OperatorActions::focus(std::string_view name) { model_.moveFocus(require(name)); }

void OperatorActions::select(std::string_view name, int index) {
    Widget& list = require(name);
    if (list.kind != WidgetKind::ComboBox)
        throw WidgetActionError(std::string(name) + " is not a list");
    // The slot indexes the window's lists only for a ComboBox, so the kind check above must come
    // first.
    WidgetModel::List& state = WidgetModel::windowOf(list).lists[list.slot];
    // With three entries, 0 to 2 pass; an empty list refuses every index.
    if (index < 0 || index >= static_cast<int>(state.items.size()))
        throw WidgetActionError(std::string(name) + " has no entry " + std::to_string(index));
    state.selection = index;
    model_.changed(list);
    const std::string& text = state.items[static_cast<size_t>(index)];
    model_.forEachSubscriber(list, "ItemChange", [&](WidgetClient& client, const char* cookie) {
        client.events().ComboBox_ItemChange(list.name.data(), index, text.c_str(), cookie);
    });
}

void OperatorActions::setPickerDate(std::string_view name, int year, int month, int day) {
    Widget& picker = require(name);
    if (picker.kind != WidgetKind::DatePicker)
        throw WidgetActionError(std::string(name) + " is not a date picker");
    using namespace std::chrono;
    const year_month_day date{std::chrono::year(year), std::chrono::month(unsigned(month)),
                              std::chrono::day(unsigned(day))};
    // Refuses days the calendar lacks, such as 29 February 2023, before the picker is written.
    if (!date.ok())
        throw WidgetActionError("no such date for " + std::string(name));
    SystemTimeRec& value = WidgetModel::windowOf(picker).pickerValues[picker.slot];
    value.year = year;
    value.month = month;
    value.day = day;
    // Derived from the date so that the record agrees with itself, counting from Sunday as 0: 29
    // February 2024, a Thursday, gives 4. The time fields are left alone.
    value.dayOfWeek = static_cast<int>(weekday(sys_days(date)).c_encoding());
    model_.changed(picker);
}

void OperatorActions::setPickerTime(std::string_view name, int hour, int minute, int second) {
    Widget& picker = require(name);
    if (picker.kind != WidgetKind::TimePicker)
        throw WidgetActionError(std::string(name) + " is not a time picker");
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        throw WidgetActionError("no such time for " + std::string(name));
    SystemTimeRec& value = WidgetModel::windowOf(picker).pickerValues[picker.slot];
    value.hour = hour;
    value.minute = minute;
    value.second = second;
    // Cleared so that no fraction of the earlier value remains behind the new whole second.
    value.milliseconds = 0;
    model_.changed(picker);
}

void OperatorActions::drop(std::string_view name, std::string_view kind,
                           const std::string& payload) {
    Widget& widget = require(name);
    if (!widget.dropTarget)
        throw WidgetActionError(std::string(name) + " is not a drop target");
    // A drop goes to the client that owns the window, not to subscribers, so a window without an
    // owner cannot take one.
    WidgetClient* owner = widget.home->owner;
    if (owner == nullptr)
        throw WidgetActionError("nobody takes drops on " + std::string(name));
    // For widget "W1" and kind "camera" the target is "W1.DropTarget" and the cookie "W1.camera".
    // The payload goes with its length, so it may contain zero bytes.
    const std::string target = std::string(widget.name) + kDropTargetSuffix;
    const std::string cookie = std::string(widget.name) + "." + std::string(kind);
    owner->events().DragDrop_DropData(target.c_str(), cookie.c_str(), payload.data(),
                                      static_cast<int>(payload.size()));
}

} // namespace kx::host
