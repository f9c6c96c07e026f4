// What an operator does to the widgets: clicks, focus, choices, picker values
// and drops, checked the way a screen would refuse them.
#include <chrono>

#include "Panelkit/PanelkitCtrlIntf.h"
#include "widgets/WidgetModel.h"

namespace kx::host {
namespace {

// Applies an operator's action to the model in a fixed order: find the widget through require,
// check its kind and the given values, write the state, report it with changed, then tell the
// clients. The checks come before the first write, so a refused action leaves the widget as it
// was. Clicks reach both the subscribers and the window's owner, while a drop goes to the owner
// alone. Picker changes send no client event; a client asks for the value with queryPicker.
constexpr const char* kDropTargetSuffix = ".DropTarget"; // what the module cuts off again

} // namespace

void WidgetModel::click(std::string_view name) {
    Widget& widget = require(name);
    // Done before the click is reported, so clients hear of the new focus ahead of the LButtonUp.
    if (widget.kind == WidgetKind::DisplayWindow)
        moveFocus(widget);
    if (widget.kind == WidgetKind::CheckButton) {
        // A click sets the check and does not toggle it: clicking a checked button leaves it
        // checked.
        widget.checked = true;
        changed(widget);
        // A group lies within one window: only its widgets are looked at.
        if (!widget.group.empty())
            for (Widget& sibling : const_cast<Window*>(widget.home)->widgets)
                if (&sibling != &widget && sibling.group == widget.group && sibling.checked) {
                    // The group is settled before the click's events go out, and each button that
                    // loses its check is reported on its own.
                    sibling.checked = false;
                    changed(sibling);
                }
    }
    // Subscribers first, then the owner. A client that is both gets two events, told apart by
    // their cookies.
    fire(widget, "LButtonUp");
    sendOwnEvent(widget, "LButtonUp");
}

void WidgetModel::doubleClick(std::string_view name) {
    Widget& widget = require(name);
    fire(widget, "LButtonDblClk");
    sendOwnEvent(widget, "LButtonDblClk");
}

void WidgetModel::focus(std::string_view name) { moveFocus(require(name)); }

void WidgetModel::select(std::string_view name, int index) {
    Widget& list = require(name);
    if (list.kind != WidgetKind::ComboBox)
        throw WidgetActionError(std::string(name) + " is not a list");
    // With three entries 0 to 2 are accepted. Unlike setSelection, -1 is refused here: an operator
    // can pick an entry but not pick none.
    if (index < 0 || index >= static_cast<int>(list.items.size()))
        throw WidgetActionError(std::string(name) + " has no entry " + std::to_string(index));
    list.selection = index;
    changed(list);
    const std::string& text = list.items[static_cast<size_t>(index)];
    // Not sent through fire, because ItemChange has a call of its own that carries the index and
    // the text.
    for (const Subscription& s : list.subscriptions)
        if (s.event == "ItemChange")
            s.client->events().ComboBox_ItemChange(list.name.c_str(), index, text.c_str(),
                                                   s.cookie.c_str());
}

void WidgetModel::setPickerDate(std::string_view name, int year, int month, int day) {
    Widget& picker = require(name);
    if (picker.kind != WidgetKind::DatePicker)
        throw WidgetActionError(std::string(name) + " is not a date picker");
    using namespace std::chrono;
    const year_month_day date{std::chrono::year(year), std::chrono::month(unsigned(month)),
                              std::chrono::day(unsigned(day))};
    // Knows the length of each month: 2024-02-29 passes, 2026-02-29 does not.
    if (!date.ok())
        throw WidgetActionError("no such date for " + std::string(name));
    picker.value.year = year;
    picker.value.month = month;
    picker.value.day = day;
    // Counts from Sunday as 0, like the tm_wday that a new picker starts with; 2026-03-01 gives 0.
    picker.value.dayOfWeek = static_cast<int>(weekday(sys_days(date)).c_encoding());
    changed(picker);
}

void WidgetModel::setPickerTime(std::string_view name, int hour, int minute, int second) {
    Widget& picker = require(name);
    if (picker.kind != WidgetKind::TimePicker)
        throw WidgetActionError(std::string(name) + " is not a time picker");
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        throw WidgetActionError("no such time for " + std::string(name));
    picker.value.hour = hour;
    picker.value.minute = minute;
    picker.value.second = second;
    // The time is set to whole seconds, so no fraction of an earlier value stays. The date fields
    // are left alone.
    picker.value.milliseconds = 0;
    changed(picker);
}

void WidgetModel::drop(std::string_view name, std::string_view kind, const std::string& payload) {
    Widget& widget = require(name);
    if (!widget.dropTarget)
        throw WidgetActionError(std::string(name) + " is not a drop target");
    WidgetClient* owner = widget.home->owner;
    if (owner == nullptr)
        throw WidgetActionError("nobody takes drops on " + std::string(name));
    // A "CamDataDrop" on "Pad1.LayoutD1" has the target "Pad1.LayoutD1.DropTarget" and the cookie
    // "Pad1.LayoutD1.CamDataDrop".
    const std::string target = widget.name + kDropTargetSuffix;
    const std::string cookie = widget.name + "." + std::string(kind);
    // The payload goes with its length, so it may hold zero bytes.
    owner->events().DragDrop_DropData(target.c_str(), cookie.c_str(), payload.data(),
                                      static_cast<int>(payload.size()));
}

} // namespace kx::host
