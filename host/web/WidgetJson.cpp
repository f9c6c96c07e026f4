// Widget state to JSON for the pad page.
#include "web/WidgetJson.h"

#include <cstdio>

#include "webserver/PageText.h"

namespace kx::host {

nlohmann::json widgetJson(const WidgetModel::Widget& w, const web::PageText& text) {
    nlohmann::json out{
        {"name", text.toPage(w.name)},
        {"kind", widgetKindName(w.kind)},
        {"parent", text.toPage(w.parent)},
        {"rect", {w.rect.x, w.rect.y, w.rect.width, w.rect.height}},
        {"text", text.toPage(w.text)},
        {"style", text.toPage(w.style)},
        {"shown", w.shown},
    };
    switch (w.kind) {
    case WidgetKind::CheckButton:
        out["checked"] = w.checked;
        out["group"] = text.toPage(w.group);
        break;
    case WidgetKind::ComboBox: {
        nlohmann::json items = nlohmann::json::array();
        for (const auto& item : w.items)
            items.push_back(text.toPage(item));
        out["items"] = std::move(items);
        out["selection"] = w.selection;
        break;
    }
    case WidgetKind::LayoutBlock:
        out["grid"] = {w.gridX, w.gridY};
        break;
    case WidgetKind::DatePicker: {
        char date[32];
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", w.value.year, w.value.month,
                      w.value.day);
        out["date"] = date;
        break;
    }
    case WidgetKind::TimePicker: {
        char time[32];
        std::snprintf(time, sizeof time, "%02d:%02d:%02d", w.value.hour, w.value.minute,
                      w.value.second);
        out["time"] = time;
        break;
    }
    default:
        break;
    }
    if (w.dropTarget)
        out["dropTarget"] = true;
    return out;
}

} // namespace kx::host
