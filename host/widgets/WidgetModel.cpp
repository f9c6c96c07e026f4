// The widget store and the calls of its clients: windows built from plans,
// widgets found by name, the state changes clients ask for and the events
// they cause.
#include "widgets/WidgetModel.h"

#include <algorithm>
#include <ctime>

#include "Panelkit/PanelkitCtrlIntf.h"
#include "shell/HostLog.h"

namespace kx::host {
namespace {

log4cplus::Logger logger() { return hostLogger("Widgets"); }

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

void WidgetModel::createWindow(const WindowPlan& plan, WidgetClient* owner) {
    if (auto old = windows_.find(plan.name); old != windows_.end()) {
        for (const Widget& widget : old->second.widgets)
            if (auto shared = shared_.find(widget.name); shared != shared_.end())
                shared->second = nullptr;
        if (recent_ == &old->second)
            recent_ = nullptr;
        index_.erase(&old->second);
        windows_.erase(old);
        std::erase(windowOrder_, plan.name);
    }
    Window& window = windows_[plan.name];
    window.name = plan.name;
    window.owner = owner;
    std::vector<std::string> names;
    for (const WidgetPlan& part : plan.widgets)
        names.push_back(part.name);
    auto table = nameTables_.find(names);
    if (table == nameTables_.end()) {
        NameTable positions;
        for (uint32_t i = 0; i < names.size(); ++i)
            positions[names[i]] = i;
        table = nameTables_.emplace(std::move(names), std::move(positions)).first;
    }
    const NameTable& positions = table->second;
    window.widgets.reserve(plan.widgets.size());
    window.styles.assign(plan.widgets.size(), texts_.entry(""));
    const SystemTimeRec today = now();
    for (const WidgetPlan& part : plan.widgets) {
        Widget& widget = window.widgets.emplace_back();
        widget.name = plan.name + "." + part.name;
        widget.window = window.name;
        widget.home = &window;
        widget.index = static_cast<uint32_t>(window.widgets.size() - 1);
        widget.kind = part.kind;
        if (!part.parent.empty()) {
            widget.parent = texts_.text(plan.name + "." + part.parent);
            if (auto parent = positions.find(part.parent); parent != positions.end())
                widget.parentIndex = static_cast<int32_t>(parent->second);
        }
        widget.rect = part.rect;
        widget.text = part.text;
        widget.shown = part.shown;
        widget.group = texts_.text(part.group);
        widget.ownEvents = texts_.eventSet(part.ownEvents);
        if (part.kind == WidgetKind::DatePicker || part.kind == WidgetKind::TimePicker)
            widget.value = today;
        if (part.kind == WidgetKind::LayoutBlock) {
            // Until told otherwise a block shows all its windows, four by four.
            widget.gridX = 4;
            widget.gridY = 4;
        }
    }
    // Of two widgets of the same full name, the later one is found. Until
    // the window has its names, locate sees only the other windows.
    for (const Widget& widget : window.widgets)
        if (shared_.count(widget.name) == 0 && locate(widget.name) != nullptr)
            shared_.emplace(widget.name, nullptr);
    window.names = &positions;
    index_.insert(&window);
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

WidgetModel::Place WidgetModel::place(std::string_view name) const {
    if (!shared_.empty())
        if (auto shared = shared_.find(name); shared != shared_.end())
            return shared->second == nullptr
                       ? Place{}
                       : Place{const_cast<Window*>(shared->second->home), shared->second->index};
    // Reads the window's name table only, never its widgets: a caller that
    // writes one of the window's tables leaves the widget's line alone.
    auto inWindow = [name](const Window& window) -> Place {
        if (window.names == nullptr)
            return {};
        auto place = window.names->find(name.substr(window.name.size() + 1));
        return place == window.names->end() ? Place{}
                                            : Place{const_cast<Window*>(&window), place->second};
    };
    // Tried first: the calls that answer one event name the widgets of one pad.
    if (const Window* window = recent_; window != nullptr && name.size() > window->name.size() &&
                                        name[window->name.size()] == '.' &&
                                        name.starts_with(window->name))
        if (const Place found = inWindow(*window))
            return found;
    // No other window makes this name, so the first window that has it is
    // the only one.
    for (size_t stop = name.find('.'); stop != std::string_view::npos;
         stop = name.find('.', stop + 1)) {
        const Window* window = index_.find(name.substr(0, stop));
        if (window == nullptr)
            continue;
        if (const Place found = inWindow(*window)) {
            recent_ = window;
            return found;
        }
    }
    return {};
}

WidgetModel::Place WidgetModel::lookupPlace(std::string_view name, const char* operation) {
    const Place found = place(name);
    if (!found)
        LOG4CPLUS_WARN(logger(), operation << ": unknown widget " << name);
    return found;
}

const WidgetModel::Widget* WidgetModel::find(std::string_view name) const { return locate(name); }

const WidgetModel::Window* WidgetModel::findWindow(std::string_view name) const {
    return index_.find(name);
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
    WidgetClient* owner = widget.home->owner;
    if (owner == nullptr)
        return;
    const std::string cookie = std::string(widget.window) + "." + it->second;
    owner->events().OnEvent(widget.name.c_str(), cookie.c_str());
}

void WidgetModel::changed(const Widget& widget) {
    listeners_.forEach([&widget](const ChangeListener& listener) { listener(widget); });
}

void WidgetModel::moveFocus(Widget& widget) {
    // The model's own windows: it may change them.
    Window& window = const_cast<Window&>(*widget.home);
    // The focus is a view of its widget's name: the same widget, the same
    // view, so the old focus's name (cold, with thousands of pads) is not read.
    if (window.focus.data() == widget.name.data())
        return; // no change of focus, nothing to report
    window.focus = widget.name;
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
    widget->subscriptions.push_back({client, texts_.text(event), cookie});
}

void WidgetModel::setFocus(const char* name) {
    if (Widget* widget = lookup(name, "Window_SetFocus"))
        moveFocus(*widget);
}

void WidgetModel::setBackgroundStyle(const char* name, const char* style) {
    // Only the window's style table is written: a layout change restyles
    // sixteen widgets, whose entries there share a line or two.
    if (const Place found = lookupPlace(name, "Window_SetBackgroundStyle")) {
        found.window->styles[found.index] = texts_.entry(style);
        changed(*found.widget());
    }
}

void WidgetModel::setText(const char* name, const char* text) {
    if (Widget* widget = lookup(name, "Window_SetText")) {
        widget->text = text;
        changed(*widget);
    }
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
    for (Widget& child : const_cast<Window*>(block->home)->widgets) {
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

} // namespace kx::host
