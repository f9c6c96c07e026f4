// Assembly of a host from its configuration.
#include "runtime/HostRuntime.h"

#include "control/ControlInput.h"
#include "control/ControlPort.h"
#include "services/HostServices.h"
#include "shell/HostLog.h"

#include <iostream>

#include <boost/asio/post.hpp>

#include "metrics/MetricsRoutes.h"
#include "web/WebWidgetService.h"
#include "webserver/WebRoot.h"

namespace kx::host {

namespace {

// Builds a host from its configuration in one pass of the constructor and takes it down in the
// destructor. Service classes are registered first; then come the audit log and web server, the
// modules, the services and the connections between them, with each step using what earlier ones
// made. start() later feeds the stored startup lines to the control input. The parts hold
// references and raw pointers to one another, so the order of members and of teardown is part of
// the design.
void printLine(const std::string& line) { std::cout << line << std::endl; }

// Gives null, not an empty trust, when no station is configured. The result is const because the
// socket services share it.
std::shared_ptr<const net::PeerTrust> stationTrust(const HostConfig& config) {
    if (config.stations.empty())
        return nullptr;
    auto trust = std::make_shared<net::PeerTrust>();
    for (const StationTrustConfig& station : config.stations)
        trust->add(station.address, station.check);
    return trust;
}

} // namespace

HostRuntime::HostRuntime(boost::asio::io_context& loop, const HostConfig& config,
                         std::function<void(const std::string&)> announce)
    : shell_(loop), startup_(config.control.startup) {
    // Registration has to come before the service loop below, which creates services by class
    // name.
    registerHostServices(shell_, stationTrust(config));
    if (!config.audit.file.empty()) {
        audit::AuditLogOptions options;
        options.path = config.audit.file;
        options.maxBytes = config.audit.maxBytes;
        audit_ = std::make_unique<audit::AuditLog>(std::move(options));
        LOG4CPLUS_INFO(hostLogger("Web"), "audit trail in " << config.audit.file);
    }
    if (config.web.listen) {
        web::WebServerOptions options;
        options.listen = *config.web.listen;
        options.tls = config.web.tls;
        options.token = config.web.token;
        options.usersFile = config.web.usersFile;
        // Null when no audit file is configured. audit_ is declared before web_ and so is
        // destroyed after the server that holds this pointer.
        options.audit = audit_.get();
        options.program = "screendeck-host";
        options.root = web::locateWebRoot();
        web_ = std::make_unique<web::WebServer>(loop, std::move(options));
        LOG4CPLUS_INFO(hostLogger("Web"), "web console on " << web_->address());
        HostMetrics& metrics = shell_.metrics();
        metrics::addMetricsRoutes(*web_, metrics.program());
        // The count is read at scrape time, not tracked. The hook is the last member, so it is
        // destroyed before web_, which it reads.
        webClientsHook_ = metrics.program().registry().onScrape([this, &metrics] {
            metrics.webClients().Set(static_cast<double>(web_->connectionCount()));
        });
    }
    // Calling an empty std::function throws, so the default goes in before the maker below copies
    // announce.
    if (!announce)
        announce = printLine;
    // Registered here because the maker needs web_ and audit_. It reads them when a service is
    // made.
    shell_.addBuiltinClass("WebWidgets", [this, announce](Shell& s, const std::string& name,
                                                          const ServiceOptions& options) {
        if (!options.empty())
            throw ShellError("service " + name + ": WebWidgets takes no options");
        if (web_ == nullptr)
            throw ShellError("service " + name + ": WebWidgets needs a [web] section");
        auto service = std::make_unique<WebWidgetService>(s, name, *web_, announce);
        service->console().setAuditLog(audit_.get());
        return service;
    });
    for (const auto& module : config.modules)
        shell_.loadModule(module.name, module.library);
    for (const auto& service : config.services)
        shell_.createService(service.name, service.module, service.className, service.options);
    // Wiring waits until the services exist, so a connection may name them in any order.
    for (const auto& c : config.connections) {
        if (c.inProcess)
            shell_.connectPeers(c.from, c.to);
        else
            shell_.connectThroughShell(c.from, c.to);
    }
    if (config.control.endpoint)
        control_ = std::make_unique<ControlInput>(shell_, *config.control.endpoint);
    if (config.control.listen) {
        // A missing token does not stop the host: it is logged, and controlPort() goes on
        // returning null.
        if (config.control.token.empty())
            LOG4CPLUS_WARN(hostLogger<"Control">(),
                           "no access token configured: the control port stays closed");
        else
            controlPort_ = std::make_unique<ControlPort>(
                loop, *config.control.listen, config.control.token, config.control.tls, *control_,
                shell_.metrics(), config.control.maxClients);
    }
}

// The port refers to the control input and both refer to the shell, hence this order. The explicit
// shutdown runs while web_ and audit_ still exist. When the constructor throws, this body does not
// run and the members built so far go in reverse order of declaration.
HostRuntime::~HostRuntime() {
    controlPort_.reset();
    control_.reset();
    shell_.shutdown();
}

void HostRuntime::start(std::function<void()> done) {
    if (control_ == nullptr) {
        // Posted, not called, so that done runs from the loop in this case too and not inside
        // start().
        if (done)
            boost::asio::post(shell_.loop(), std::move(done));
        return;
    }
    control_->runScript(startup_, std::move(done));
}

} // namespace kx::host
