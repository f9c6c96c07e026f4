// The model as text: every window and widget, one line each, in the order they
// were made. What a scenario's or a session's output shows of the widgets.
#pragma once

#include <ostream>

#include "widgets/WidgetModel.h"

namespace kx::host {

void printWidgets(const WidgetModel& model, std::ostream& out);

} // namespace kx::host
