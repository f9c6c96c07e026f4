// Widget state changes and the events they cause.
#include "widgets/WidgetModel.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "Panelkit/PanelkitCtrlIntf.h"
#include "shell/HostLog.h"

namespace kx::host {
namespace {

log4cplus::Logger logger() { return hostLogger("Widgets"); }

constexpr const char* kDropTargetSuffix = ".DropTarget"; // what the module cuts off again

void quoted(std::ostream& out, const std::string& text) {
    out << '"';
    for (char c : text) {
        if (c == '"' || c == '\\')
            out << '\\';
        out << c;
    }
    out << '"';
}

SystemTimeRec now() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    SystemTimeRec rec;
    rec.year = local.tm_year + 1900;
    rec.month = local.tm_mon + 1;
    rec.dayOfWeek = local.tm_wday;
    rec.day = local.tm_mday;
    rec.hour = local.tm_hour;
    rec.minute = local.tm_min;
    rec.second = local.tm_sec;
    return rec;
}

} // namespace

const char* widgetKindName(WidgetKind kind) {
    switch (kind) {
    case WidgetKind::Window:
        return "Window";
    case WidgetKind::InfoBar:
        return "InfoBar";
    case WidgetKind::ComboBox:
        return "ComboBox";
    case WidgetKind::Button:
        return "Button";
    case WidgetKind::CheckButton:
        return "CheckButton";
    case WidgetKind::DatePicker:
        return "DatePicker";
    case WidgetKind::TimePicker:
        return "TimePicker";
    case WidgetKind::LayoutBlock:
        return "LayoutBlock";
    case WidgetKind::DisplayWindow:
        return "DisplayWindow";
    case WidgetKind::Dialog:
        return "Dialog";
    }
    return "?";
}

void WidgetModel::createWindow(const WindowPlan& plan, WidgetClient* owner) {
    if (auto old = windows_.find(plan.name); old != windows_.end()) {
        for (const Widget& widget : old->second.widgets)
            if (auto shared = shared_.find(widget.name); shared != shared_.end())
                shared->second = nullptr;
        if (recent_ == &old->second)
            recent_ = nullptr;
        windows_.erase(old);
        std::erase(windowOrder_, plan.name);
    }
    Window& window = windows_[plan.name];
    window.name = plan.name;
    window.owner = owner;
    window.widgets.reserve(plan.widgets.size());
    const SystemTimeRec today = now();
    for (const WidgetPlan& part : plan.widgets) {
        Widget& widget = window.widgets.emplace_back();
        widget.name = plan.name + "." + part.name;
        widget.window = window.name;
        widget.kind = part.kind;
        if (!part.parent.empty())
            widget.parent = intern(plan.name + "." + part.parent);
        widget.rect = part.rect;
        widget.text = part.text;
        widget.shown = part.shown;
        widget.group = intern(part.group);
        if (!part.ownEvents.empty())
            widget.ownEvents =
                &*ownEventSets_.emplace(part.ownEvents.begin(), part.ownEvents.end()).first;
        if (part.kind == WidgetKind::DatePicker || part.kind == WidgetKind::TimePicker)
            widget.value = today;
        if (part.kind == WidgetKind::LayoutBlock) {
            // Until told otherwise a block shows all its windows, four by four.
            widget.gridX = 4;
            widget.gridY = 4;
        }
    }
    // Names are found through the window once its vector is complete: it
    // does not move after this. Of two widgets of the same full name, the
    // later one is found.
    std::vector<std::string> names;
    for (const WidgetPlan& part : plan.widgets)
        names.push_back(part.name);
    for (const Widget& widget : window.widgets)
        if (shared_.count(widget.name) == 0 && locate(widget.name) != nullptr)
            shared_.emplace(widget.name, nullptr);
    auto table = nameTables_.find(names);
    if (table == nameTables_.end()) {
        NameTable positions;
        for (uint32_t i = 0; i < names.size(); ++i)
            positions[names[i]] = i;
        table = nameTables_.emplace(std::move(names), std::move(positions)).first;
    }
    window.names = &table->second;
    for (Widget& widget : window.widgets)
        if (auto shared = shared_.find(widget.name); shared != shared_.end())
            shared->second = &widget;
    windowOrder_.push_back(plan.name);
    for (const Widget& widget : window.widgets)
        changed(widget);
    LOG4CPLUS_DEBUG(logger(),
                    "window " << plan.name << " with " << plan.widgets.size() << " widgets");
}

bool WidgetModel::addDropTarget(std::string_view name) {
    Widget* widget = lookup(name, "drop target");
    if (widget == nullptr)
        return false;
    widget->dropTarget = true;
    return true;
}

void WidgetModel::forgetClient(WidgetClient* client) {
    for (auto& [name, window] : windows_) {
        for (Widget& widget : window.widgets)
            std::erase_if(widget.subscriptions,
                          [&](const Subscription& s) { return s.client == client; });
        if (window.owner == client)
            window.owner = nullptr;
    }
}

WidgetModel::Widget* WidgetModel::locate(std::string_view name) const {
    if (!shared_.empty())
        if (auto shared = shared_.find(name); shared != shared_.end())
            return shared->second;
    auto inWindow = [name](const Window& window) -> Widget* {
        if (window.names == nullptr)
            return nullptr;
        auto place = window.names->find(name.substr(window.name.size() + 1));
        return place == window.names->end() ? nullptr
                                            : const_cast<Widget*>(&window.widgets[place->second]);
    };
    // Tried first: the calls that answer one event name the widgets of one pad.
    if (const Window* window = recent_; window != nullptr && name.size() > window->name.size() &&
                                        name[window->name.size()] == '.' &&
                                        name.starts_with(window->name))
        if (Widget* widget = inWindow(*window))
            return widget;
    // No other window makes this name, so the first window that has it is
    // the only one.
    for (size_t stop = name.find('.'); stop != std::string_view::npos;
         stop = name.find('.', stop + 1)) {
        auto window = windows_.find(name.substr(0, stop));
        if (window == windows_.end())
            continue;
        if (Widget* widget = inWindow(window->second)) {
            recent_ = &window->second;
            return widget;
        }
    }
    return nullptr;
}

WidgetModel::Widget* WidgetModel::lookup(std::string_view name, const char* operation) {
    if (Widget* widget = locate(name))
        return widget;
    LOG4CPLUS_WARN(logger(), operation << ": unknown widget " << name);
    return nullptr;
}

const WidgetModel::Widget* WidgetModel::find(std::string_view name) const { return locate(name); }

const WidgetModel::Window* WidgetModel::findWindow(std::string_view name) const {
    auto it = windows_.find(name);
    return it == windows_.end() ? nullptr : &it->second;
}

WidgetModel::Widget& WidgetModel::require(std::string_view name) {
    Widget* widget = locate(name);
    if (widget == nullptr)
        throw WidgetActionError("no widget " + std::string(name));
    // A widget inside a hidden one (a closed dialog, a display window outside
    // the grid) cannot be reached by the operator.
    for (const Widget* w = widget; w != nullptr;) {
        if (!w->shown)
            throw WidgetActionError("widget " + std::string(name) + " is not shown");
        w = w->parent.empty() ? nullptr : find(w->parent);
    }
    return *widget;
}

void WidgetModel::fire(const Widget& widget, std::string_view event) {
    for (const Subscription& s : widget.subscriptions)
        if (s.event == event)
            s.client->events().OnEvent(widget.name.c_str(), s.cookie.c_str());
}

void WidgetModel::sendOwnEvent(const Widget& widget, std::string_view event) {
    if (widget.ownEvents == nullptr)
        return;
    auto it = widget.ownEvents->find(event);
    if (it == widget.ownEvents->end())
        return;
    const Window* window = findWindow(widget.window);
    if (window == nullptr || window->owner == nullptr)
        return;
    const std::string cookie = widget.window + "." + it->second;
    window->owner->events().OnEvent(widget.name.c_str(), cookie.c_str());
}

std::string_view WidgetModel::intern(std::string_view text) {
    if (text.empty())
        return {};
    auto it = interned_.find(text);
    if (it == interned_.end())
        it = interned_.emplace(text).first;
    return *it;
}

void WidgetModel::changed(const Widget& widget) {
    listeners_.forEach([&widget](const ChangeListener& listener) { listener(widget); });
}

void WidgetModel::moveFocus(Widget& widget) {
    auto window = windows_.find(widget.window);
    if (window == windows_.end() || window->second.focus == widget.name)
        return; // no change of focus, nothing to report
    window->second.focus = widget.name;
    changed(widget);
    fire(widget, "SetFocus");
}

void WidgetModel::setEvent(WidgetClient* client, const char* name, const char* event,
                           const char* cookie) {
    Widget* widget = lookup(name, "Window_SetEvent2");
    if (widget == nullptr)
        return;
    for (Subscription& s : widget->subscriptions) {
        if (s.client == client && s.event == event) {
            s.cookie = cookie;
            return;
        }
    }
    widget->subscriptions.push_back({client, intern(event), cookie});
}

void WidgetModel::setFocus(const char* name) {
    if (Widget* widget = lookup(name, "Window_SetFocus"))
        moveFocus(*widget);
}

void WidgetModel::setBackgroundStyle(const char* name, const char* style) {
    if (Widget* widget = lookup(name, "Window_SetBackgroundStyle")) {
        widget->style = style;
        changed(*widget);
    }
}

void WidgetModel::setText(const char* name, const char* text) {
    if (Widget* widget = lookup(name, "Window_SetText")) {
        widget->text = text;
        changed(*widget);
    }
}

WidgetRect clampToScreen(WidgetRect rect) {
    constexpr int kLimit = 1 << 16;
    rect.x = std::clamp(rect.x, -kLimit, kLimit);
    rect.y = std::clamp(rect.y, -kLimit, kLimit);
    rect.width = std::clamp(rect.width, 0, kLimit);
    rect.height = std::clamp(rect.height, 0, kLimit);
    return rect;
}

void WidgetModel::setWindowPos(const char* name, const char* flags, int x, int y, int width,
                               int height) {
    Widget* widget = lookup(name, "Window_SetWindowPos");
    if (widget == nullptr)
        return;
    const WidgetRect wanted = clampToScreen({x, y, width, height});
    const std::string_view words(flags);
    if (words.find(":swp_nomove:") == std::string_view::npos) {
        widget->rect.x = wanted.x;
        widget->rect.y = wanted.y;
    }
    if (words.find(":swp_nosize:") == std::string_view::npos) {
        widget->rect.width = wanted.width;
        widget->rect.height = wanted.height;
    }
    changed(*widget);
}

void WidgetModel::alignWindowPos(const char* name, const char* alignment, const char* reference) {
    Widget* widget = lookup(name, "Window_AlignWindowPos");
    Widget* anchor = lookup(reference, "Window_AlignWindowPos");
    if (widget == nullptr || anchor == nullptr)
        return;
    if (std::string_view(alignment) != "center") {
        LOG4CPLUS_WARN(logger(), "Window_AlignWindowPos: unknown alignment for " << name);
        return;
    }
    widget->rect.x = anchor->rect.x + (anchor->rect.width - widget->rect.width) / 2;
    widget->rect.y = anchor->rect.y + (anchor->rect.height - widget->rect.height) / 2;
    changed(*widget);
}

void WidgetModel::show(const char* name, int shown) {
    if (Widget* widget = lookup(name, "Window_Show")) {
        widget->shown = shown != 0;
        changed(*widget);
    }
}

void WidgetModel::setCheck(const char* name, int checked) {
    if (Widget* widget = lookup(name, "Button_SetCheck")) {
        widget->checked = checked != 0;
        changed(*widget);
    }
}

void WidgetModel::appendToList(const char* name, int count, const char* const* items) {
    Widget* widget = lookup(name, "ComboBox_SetList");
    if (widget == nullptr)
        return;
    for (int i = 0; i < count; ++i)
        widget->items.emplace_back(items[i]);
    changed(*widget);
}

void WidgetModel::setSelection(const char* name, int index) {
    Widget* widget = lookup(name, "ComboBox_SetCurSel");
    if (widget == nullptr)
        return;
    if (index < -1 || index >= static_cast<int>(widget->items.size())) {
        LOG4CPLUS_WARN(logger(),
                       "ComboBox_SetCurSel: index " << index << " out of range for " << name);
        return;
    }
    widget->selection = index;
    changed(*widget);
}

void WidgetModel::morphLayout(const char* name, int x, int y) {
    Widget* block = lookup(name, "LayoutBlock_Morphing");
    if (block == nullptr)
        return;
    block->gridX = x;
    block->gridY = y;
    // Sizes come from commands: a grid of more than sixteen by sixteen cells
    // is cut there, so a cell never ends up narrower than a pixel per window.
    const int columns = std::clamp(x, 0, 16);
    const int rows = std::clamp(y, 0, 16);
    const int cells = columns * rows;
    int placed = 0;
    for (Widget& child : windows_.find(block->window)->second.widgets) {
        if (child.parent != block->name)
            continue;
        const int index = placed++;
        const bool shown = index < cells;
        WidgetRect rect = child.rect;
        if (shown) {
            // Cells share out the block's pixels; the last column and row
            // take what the division leaves.
            const int column = index % columns;
            const int row = index / columns;
            rect.x = column * block->rect.width / columns;
            rect.y = row * block->rect.height / rows;
            rect.width = (column + 1) * block->rect.width / columns - rect.x;
            rect.height = (row + 1) * block->rect.height / rows - rect.y;
        }
        const bool moved = rect.x != child.rect.x || rect.y != child.rect.y ||
                           rect.width != child.rect.width || rect.height != child.rect.height;
        if (child.shown != shown || moved) {
            child.shown = shown;
            child.rect = rect;
            changed(child);
        }
    }
    changed(*block);
}

void WidgetModel::queryPicker(WidgetClient* client, const char* name, const char* cookie) {
    Widget* picker = lookup(name, "DateTimePicker_QueryValue");
    if (picker == nullptr)
        return;
    client->events().DateTimePicker_QueryValueResult(picker->name.c_str(), cookie, picker->value,
                                                     "");
}

void WidgetModel::click(std::string_view name) {
    Widget& widget = require(name);
    if (widget.kind == WidgetKind::DisplayWindow)
        moveFocus(widget);
    if (widget.kind == WidgetKind::CheckButton) {
        widget.checked = true;
        changed(widget);
        // A group lies within one window: only its widgets are looked at.
        if (!widget.group.empty())
            for (Widget& sibling : windows_.find(widget.window)->second.widgets)
                if (&sibling != &widget && sibling.group == widget.group && sibling.checked) {
                    sibling.checked = false;
                    changed(sibling);
                }
    }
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
    if (index < 0 || index >= static_cast<int>(list.items.size()))
        throw WidgetActionError(std::string(name) + " has no entry " + std::to_string(index));
    list.selection = index;
    changed(list);
    const std::string& text = list.items[static_cast<size_t>(index)];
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
    if (!date.ok())
        throw WidgetActionError("no such date for " + std::string(name));
    picker.value.year = year;
    picker.value.month = month;
    picker.value.day = day;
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
    picker.value.milliseconds = 0;
    changed(picker);
}

void WidgetModel::drop(std::string_view name, std::string_view kind, const std::string& payload) {
    Widget& widget = require(name);
    if (!widget.dropTarget)
        throw WidgetActionError(std::string(name) + " is not a drop target");
    const Window* window = findWindow(widget.window);
    if (window == nullptr || window->owner == nullptr)
        throw WidgetActionError("nobody takes drops on " + std::string(name));
    const std::string target = widget.name + kDropTargetSuffix;
    const std::string cookie = widget.name + "." + std::string(kind);
    window->owner->events().DragDrop_DropData(target.c_str(), cookie.c_str(), payload.data(),
                                              static_cast<int>(payload.size()));
}

void WidgetModel::print(std::ostream& out) const {
    for (const auto& windowName : windowOrder_) {
        const Window& window = windows_.at(windowName);
        out << "window " << window.name;
        if (window.owner != nullptr)
            out << " owner=" << window.owner->clientName();
        out << " focus=" << (window.focus.empty() ? "-" : window.focus) << "\n";
        for (const Widget& w : window.widgets) {
            out << "  " << w.name << " " << widgetKindName(w.kind) << " " << w.rect.x << ","
                << w.rect.y << " " << w.rect.width << "x" << w.rect.height;
            if (!w.shown)
                out << " hidden";
            if (!w.style.empty())
                out << " style=" << w.style;
            if (!w.text.empty()) {
                out << " text=";
                quoted(out, w.text);
            }
            if (w.kind == WidgetKind::CheckButton)
                out << (w.checked ? " checked" : " unchecked");
            if (w.kind == WidgetKind::ComboBox) {
                out << " items=[";
                for (size_t i = 0; i < w.items.size(); ++i) {
                    if (i)
                        out << ",";
                    quoted(out, w.items[i]);
                }
                out << "] selected=" << w.selection;
            }
            if (w.kind == WidgetKind::LayoutBlock)
                out << " grid=" << w.gridX << "x" << w.gridY;
            if (w.kind == WidgetKind::DatePicker) {
                char text[16];
                std::snprintf(text, sizeof text, "%04d-%02d-%02d", w.value.year, w.value.month,
                              w.value.day);
                out << " date=" << text;
            }
            if (w.kind == WidgetKind::TimePicker) {
                char text[16];
                std::snprintf(text, sizeof text, "%02d:%02d:%02d", w.value.hour, w.value.minute,
                              w.value.second);
                out << " time=" << text;
            }
            if (w.dropTarget)
                out << " drop-target";
            out << "\n";
        }
    }
}

} // namespace kx::host
