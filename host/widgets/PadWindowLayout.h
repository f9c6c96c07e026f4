// The pad window the host's helper builds for a pad: every widget the module
// addresses by name, the styles' first state, and the events the window sends
// on its own (the display-settings dialog and the button that opens it).
#pragma once

#include <string>

#include "widgets/WidgetTypes.h"

namespace kx::host {

struct PadWindowRequest {
    std::string pad;     // every widget is "<pad>.<name>"
    std::string options; // ":layout2x2:", ":use_play_panel:" ... show the matching buttons
    WidgetRect rect;
};

WindowPlan buildPadWindow(const PadWindowRequest& request);

} // namespace kx::host
