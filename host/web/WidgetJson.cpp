// Widget state to JSON for the pad page.
#include "web/WidgetJson.h"

#include "webserver/PageText.h"
#include "widgets/PickerText.h"

namespace kx::host {

// Turns one widget into a JSON object: first the fields each kind has, then those of its own kind,
// picked by the switch. Names and texts pass through the PageText, as the model holds them in the
// module's encoding, while numbers and flags go in directly. It only reads the widget and keeps no
// state.
nlohmann::json widgetJson(const WidgetModel::Widget& w, const web::PageText& text) {
    nlohmann::json out{
        {"name", text.toPage(w.name)},
        {"kind", widgetKindName(w.kind)},
        {"parent", text.toPage(w.parent())},
        {"rect", {w.rect.x, w.rect.y, w.rect.width, w.rect.height}},
        {"text", text.toPage(w.text())},
        {"style", text.toPage(w.style())},
        {"shown", w.shown()},
    };
    switch (w.kind) {
    case WidgetKind::CheckButton:
        out["checked"] = w.checked;
        out["group"] = text.toPage(w.group());
        break;
    case WidgetKind::ComboBox: {
        // Made an array explicitly, so that a list without entries gives [] and not null.
        nlohmann::json items = nlohmann::json::array();
        for (const auto& item : w.items())
            items.push_back(text.toPage(item));
        out["items"] = std::move(items);
        out["selection"] = w.selection();
        break;
    }
    case WidgetKind::LayoutBlock:
        out["grid"] = {w.grid().x, w.grid().y};
        break;
    case WidgetKind::DatePicker:
        out["date"] = pickerDateText(w.value());
        break;
    case WidgetKind::TimePicker:
        out["time"] = pickerTimeText(w.value());
        break;
    default:
        break;
    }
    // Present only when true; other widgets carry no such key.
    if (w.dropTarget)
        out["dropTarget"] = true;
    return out;
}

} // namespace kx::host
