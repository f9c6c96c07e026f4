// The model printed line by line.
#include "widgets/WidgetPrinter.h"

#include "widgets/PickerText.h"

namespace kx::host {
namespace {

// Writes a model's state as text: a line for each window, followed by an indented line for each of
// its widgets in the order made. printWidgets only reads the model, and passes widget texts and
// list items through quoted, which puts a backslash before quotes and backslashes, so a"b prints
// as "a\"b". States at their plain value, such as shown or without style, add nothing to a line.
void quoted(std::ostream& out, std::string_view text) {
    out << '"';
    for (char c : text) {
        if (c == '"' || c == '\\')
            out << '\\';
        out << c;
    }
    out << '"';
}

} // namespace

void printWidgets(const WidgetModel& model, std::ostream& out) {
    for (const auto& windowName : model.windowOrder()) {
        // The dereference needs each name in windowOrder() to have its window still in the model.
        const WidgetModel::Window& window = *model.findWindow(windowName);
        out << "window " << window.name;
        if (window.owner != nullptr)
            out << " owner=" << window.owner->clientName();
        // A negative focus means no widget has it and prints as "-".
        out << " focus=" << (window.focus < 0 ? std::string_view("-") : window.focusName()) << "\n";
        for (const WidgetModel::Widget& w : window.widgets) {
            out << "  " << w.name << " " << widgetKindName(w.kind) << " " << w.rect.x << ","
                << w.rect.y << " " << w.rect.width << "x" << w.rect.height;
            if (!w.shown())
                out << " hidden";
            if (!w.style().empty())
                out << " style=" << w.style();
            // A widget without text and one with an empty text print alike.
            if (!w.text().empty()) {
                out << " text=";
                quoted(out, w.text());
            }
            if (w.kind == WidgetKind::CheckButton)
                out << (w.checked ? " checked" : " unchecked");
            if (w.kind == WidgetKind::ComboBox) {
                out << " items=[";
                for (size_t i = 0; i < w.items().size(); ++i) {
                    // The comma goes before each item but the first, so an empty list prints
                    // items=[].
                    if (i)
                        out << ",";
                    quoted(out, w.items()[i]);
                }
                out << "] selected=" << w.selection();
            }
            // A block not yet arranged prints 4x4, the default of Grid.
            if (w.kind == WidgetKind::LayoutBlock)
                out << " grid=" << w.grid().x << "x" << w.grid().y;
            if (w.kind == WidgetKind::DatePicker)
                out << " date=" << pickerDateText(w.value());
            if (w.kind == WidgetKind::TimePicker)
                out << " time=" << pickerTimeText(w.value());
            if (w.dropTarget)
                out << " drop-target";
            out << "\n";
        }
    }
}

} // namespace kx::host
