// Names of the widget kinds and the screen's bounds.
#include "widgets/WidgetTypes.h"

#include <algorithm>

namespace kx::host {

// Maps a widget kind to its fixed name and cuts rectangles to bounded coordinates, in two
// functions that share no state.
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
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "?";
}

WidgetRect clampToScreen(WidgetRect rect) {
    constexpr int kLimit = 1 << 16;
    rect.x = std::clamp(rect.x, -kLimit, kLimit);
    rect.y = std::clamp(rect.y, -kLimit, kLimit);
    // Sizes stop at 0 where positions may go negative: a width of -5 becomes 0, an x of -5 stays.
    rect.width = std::clamp(rect.width, 0, kLimit);
    rect.height = std::clamp(rect.height, 0, kLimit);
    return rect;
}

} // namespace kx::host
