// The web widget service: the host's widget service, whose one model the
// browser pages show and operate. A pad's page address is printed as soon as
// its window is built.
#pragma once

#include <functional>
#include <set>
#include <string>

#include "web/PadConsole.h"
#include "widgets/HeadlessWidgetService.h"

namespace kx::host {

// Lives on the loop's thread; the web server outlives it.
class WebWidgetService final : public HeadlessWidgetService {
public:
    // announce gets one line per pad, "pad <pad name>: <address>", the first
    // time its window is built.
    using Announce = std::function<void(const std::string& line)>;
    WebWidgetService(Shell& shell, std::string name, web::WebServer& server, Announce announce);
    ~WebWidgetService() override;

    bool createWindow(const WindowPlan& plan, std::string_view clientEndpoint) override;

    PadConsole& console() { return console_; }

private:
    PadConsole console_;
    Announce announce_;
    std::set<std::string> announced_;
};

} // namespace kx::host
