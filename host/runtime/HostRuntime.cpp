// Assembly of a host from its configuration.
#include "runtime/HostRuntime.h"

#include "control/ControlInput.h"
#include "control/ControlPort.h"
#include "services/HostServices.h"
#include "shell/HostLog.h"

#include <boost/asio/post.hpp>

namespace kx::host {

HostRuntime::HostRuntime(boost::asio::io_context& loop, const HostConfig& config)
    : shell_(loop), startup_(config.control.startup) {
    registerHostServices(shell_);
    for (const auto& module : config.modules)
        shell_.loadModule(module.name, module.library);
    for (const auto& service : config.services)
        shell_.createService(service.name, service.module, service.className, service.options);
    for (const auto& c : config.connections) {
        if (c.inProcess)
            shell_.connectPeers(c.from, c.to);
        else
            shell_.connectThroughShell(c.from, c.to);
    }
    if (config.control.endpoint)
        control_ = std::make_unique<ControlInput>(shell_, *config.control.endpoint);
    if (config.control.listen) {
        if (config.control.token.empty())
            LOG4CPLUS_WARN(hostLogger<"Control">(),
                           "no access token configured: the control port stays closed");
        else
            controlPort_ = std::make_unique<ControlPort>(loop, *config.control.listen,
                                                         config.control.token, *control_);
    }
}

HostRuntime::~HostRuntime() {
    controlPort_.reset();
    control_.reset();
    shell_.shutdown();
}

void HostRuntime::start(std::function<void()> done) {
    if (control_ == nullptr) {
        if (done)
            boost::asio::post(shell_.loop(), std::move(done));
        return;
    }
    control_->runScript(startup_, std::move(done));
}

} // namespace kx::host
