// Endpoints of the headless widget service and the window building it offers the helper.
#include "widgets/HeadlessWidgetService.h"

#include "shell/HostLog.h"
#include "shell/Shell.h"
#include "widgets/WidgetEndpoint.h"

namespace kx::host {

// Hands out endpoints by name and builds windows in the one model they share. The order matters:
// createEndpoint() must have made a client's endpoint before createWindow() can name it as the
// window's owner. Asking again for a name returns the same endpoint.
HeadlessWidgetService::HeadlessWidgetService(Shell& shell, std::string name)
    : shell_(shell), name_(std::move(name)) {}

HeadlessWidgetService::~HeadlessWidgetService() = default;

ServiceEndpoint* HeadlessWidgetService::createEndpoint(const char* name) {
    auto found = endpoints_.find(name);
    if (found != endpoints_.end())
        return found->second.get();
    // The endpoint's own name joins both: service "A" and endpoint "B" give "A.B".
    auto endpoint = std::make_unique<WidgetEndpoint>(shell_.loop(), model_, name_ + "." + name);
    return endpoints_.emplace(name, std::move(endpoint)).first->second.get();
}

bool HeadlessWidgetService::createWindow(const WindowPlan& plan, std::string_view clientEndpoint) {
    auto client = endpoints_.find(clientEndpoint);
    // An unknown client is logged and refused before the model is touched, so no window without an
    // owner arises here.
    if (client == endpoints_.end()) {
        LOG4CPLUS_WARN(hostLogger<"Widgets">(), "window " << plan.name << ": no endpoint "
                                                          << clientEndpoint << " on " << name_);
        return false;
    }
    model_.createWindow(plan, client->second.get());
    return true;
}

bool HeadlessWidgetService::addDropTarget(std::string_view widget) {
    return model_.addDropTarget(widget);
}

} // namespace kx::host
