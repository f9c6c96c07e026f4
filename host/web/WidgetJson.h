// A widget of the model as the pad page reads it.
#pragma once

#include <nlohmann/json.hpp>

#include "widgets/WidgetModel.h"

namespace kx::web {
class PageText;
}

namespace kx::host {

// {"name", "kind", "parent", "rect": [x, y, w, h], "text", "style", "shown"}
// and what the kind adds: "checked" and "group" (check buttons), "items" and "selection"
// (lists), "grid": [x, y] (layout blocks), "date" or "time" (pickers),
// "dropTarget". Texts are decoded for display.
nlohmann::json widgetJson(const WidgetModel::Widget& widget, const web::PageText& text);

} // namespace kx::host
