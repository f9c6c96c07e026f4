// The control input of the host: command lines for one "Ctrl" endpoint, from
// the startup script and from the control port.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "control/KnownNames.h"
#include "shell/Shell.h"
#include "shell/ShellConnection.h"

namespace kx::host {

// Lives on the loop's thread; the shell outlives it. The endpoint is connected
// through the shell; what it sends back has nowhere to go and is dropped.
class ControlInput {
public:
    ControlInput(Shell& shell, const EndpointRef& endpoint);

    // Hands one command line to the endpoint now. Blank lines and lines
    // beginning with '#' are skipped (and count as applied). A refused
    // line's error names the pad, pattern or tour it was never given.
    DeliveryResult submit(std::string_view line);

    // Submits the lines one per turn of the loop, so each one's consequences
    // are under way before the next; a line that fails is logged at ERROR
    // with its number and the rest still run. done runs after the last.
    void runScript(std::vector<std::string> lines, std::function<void()> done = {});

    // Told every line the endpoint applied, from a script or submitted: for
    // the parts of the host that follow what the module was given. One
    // listener; empty clears it.
    using AppliedListener = std::function<void(std::string_view line)>;
    void onApplied(AppliedListener listener) { *applied_ = std::move(listener); }

    const EndpointRef& endpoint() const { return endpoint_; }
    // What the endpoint was given so far, by name.
    const KnownNames& names() const { return *names_; }

private:
    Shell& shell_; // not owned
    EndpointRef endpoint_;
    std::weak_ptr<ShellConnection> connection_;
    // Shared with scripts under way, which may outlive this.
    std::shared_ptr<AppliedListener> applied_ = std::make_shared<AppliedListener>();
    std::shared_ptr<KnownNames> names_ = std::make_shared<KnownNames>();
};

} // namespace kx::host
