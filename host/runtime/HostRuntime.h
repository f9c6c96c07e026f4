// Brings up what a configuration describes, in order: the web server,
// modules, services, endpoint wiring, the control input and the control
// port; takes it down in the reverse order. Shared by `run` and `demo`.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "audit/AuditLog.h"
#include "runtime/HostConfig.h"
#include "shell/Shell.h"
#include "webserver/WebServer.h"

namespace kx::host {

class ControlInput;
class ControlPort;

class HostRuntime {
public:
    // Builds everything but runs nothing yet. Throws ShellError,
    // ModuleLoadError or std::runtime_error naming the part that failed; what
    // was built so far is taken down again.
    // announce receives the lines a person needs to open the console (one
    // per pad page); empty: they go to standard output.
    HostRuntime(boost::asio::io_context& loop, const HostConfig& config,
                std::function<void(const std::string&)> announce = {});
    ~HostRuntime();
    HostRuntime(const HostRuntime&) = delete;
    HostRuntime& operator=(const HostRuntime&) = delete;

    // Runs the startup script on the loop; done runs after its last line.
    void start(std::function<void()> done = {});

    Shell& shell() { return shell_; }
    // Null when the configuration names no control endpoint.
    ControlInput* control() { return control_.get(); }
    // Null unless the control port is open (it needs a listen address and a token).
    const ControlPort* controlPort() const { return controlPort_.get(); }
    // Null unless the configuration has a [web] section. Programs may add
    // their own routes to it.
    web::WebServer* webServer() { return web_.get(); }

private:
    std::unique_ptr<audit::AuditLog> audit_; // outlives the services that record into it
    std::unique_ptr<web::WebServer> web_;    // outlives the services that serve pages on it
    Shell shell_;
    std::vector<std::string> startup_;
    std::unique_ptr<ControlInput> control_;
    std::unique_ptr<ControlPort> controlPort_;
    Subscription webClientsHook_; // reads web_
};

} // namespace kx::host
