// What the host's helper needs of a widget service to build pad windows: the
// headless service has it, and so will any other widget service of the host.
#pragma once

#include <string_view>

#include "widgets/WidgetTypes.h"

namespace kx::host {

class PadWindowHost {
public:
    virtual ~PadWindowHost() = default;
    // Builds the window; its own events and drops go to the module connected
    // at the widget service's endpoint clientEndpoint. False (and a WARN) when
    // there is no such endpoint.
    virtual bool createWindow(const WindowPlan& plan, std::string_view clientEndpoint) = 0;
    // The widget becomes a drop target; false for an unknown widget.
    virtual bool addDropTarget(std::string_view widget) = 0;
};

} // namespace kx::host
