// The headless widget service: a CmdService whose endpoints speak the widget
// protocol to modules, backed by one WidgetModel that keeps every window's state.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "Switchyard/CmdService.h"
#include "widgets/PadWindowHost.h"
#include "widgets/WidgetModel.h"

namespace kx::host {

class Shell;
class WidgetEndpoint;

// The base of the host's widget services (the web service adds a browser face
// to its model). Every endpoint name is accepted; each endpoint is one client of the model.
// Calls that arrive on an endpoint are queued onto the loop before they reach
// the model, so they take their turn after the commands the module sent
// through the shell before them (a pad's subscriptions must follow the
// helper's building of its window); events back are queued the same way.
class HeadlessWidgetService : public CmdService, public PadWindowHost {
public:
    HeadlessWidgetService(Shell& shell, std::string name);
    ~HeadlessWidgetService() override;

    ServiceEndpoint* createEndpoint(const char* name) override;

    bool createWindow(const WindowPlan& plan, std::string_view clientEndpoint) override;
    bool addDropTarget(std::string_view widget) override;

    WidgetModel& model() { return model_; }

private:
    Shell& shell_; // not owned; outlives this
    std::string name_;
    WidgetModel model_; // before the endpoints: they refer to it
    std::map<std::string, std::unique_ptr<WidgetEndpoint>, std::less<>> endpoints_;
};

} // namespace kx::host
