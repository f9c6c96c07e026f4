// The widget service with pages: windows built as by the headless service,
// and each new pad announced with its page's address.
#include "web/WebWidgetService.h"

#include "shell/Shell.h"

namespace kx::host {

WebWidgetService::WebWidgetService(Shell& shell, std::string name, web::WebServer& server,
                                   Announce announce)
    : HeadlessWidgetService(shell, std::move(name)),
      console_(shell.loop(), server, model(), shell.metrics()), announce_(std::move(announce)) {}

WebWidgetService::~WebWidgetService() = default;

bool WebWidgetService::createWindow(const WindowPlan& plan, std::string_view clientEndpoint) {
    if (!HeadlessWidgetService::createWindow(plan, clientEndpoint))
        return false;
    if (announce_ && announced_.insert(plan.name).second)
        announce_("pad " + plan.name + ": " + console_.padUrl(plan.name));
    return true;
}

} // namespace kx::host
