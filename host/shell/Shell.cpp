// Making services, wiring their endpoints and taking them apart again.
#include "shell/Shell.h"

#include <algorithm>

#include "Basekit/AssertionException.h"
#include "Switchyard/CmdHandler.h"
#include "Switchyard/ServiceEndpoint.h"
#include "shell/HostLog.h"
#include "shell/ModuleLibrary.h"

namespace kx::host {
namespace {

// Keeps the services and the links between their endpoints, from making to tearing down. The
// connect methods check that the endpoints are free, get them by way of endpoint(), wire them, and
// only then record the link with addLink, so a failed attempt leaves no link behind. links_ and
// connected_ have to change together: addLink fills both and destroyService empties both.
// Destroying a service first tears down each link that names it, and shutdown repeats this from
// the newest service back.
log4cplus::Logger& logger() { return hostLogger<"Shell">(); }

void reportFailed(const DeliveryResult& result) {
    if (!result.ok)
        LOG4CPLUS_ERROR(logger(), result.error);
}

} // namespace

// The first full stop divides the text: "deck.pad.3" gives service deck and endpoint pad.3. In
// "deck." the stop is at 4 and 4 + 1 equals the size of 5, so the empty endpoint is refused; a
// stop at 0 means an empty service.
EndpointRef EndpointRef::parse(std::string_view text) {
    const size_t dot = text.find('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == text.size())
        throw ShellError("endpoint \"" + std::string(text) + "\" is not <service>.<endpoint>");
    return {std::string(text.substr(0, dot)), std::string(text.substr(dot + 1))};
}

Shell::Shell(boost::asio::io_context& loop) : loop_(loop), metrics_(loop) {}

Shell::~Shell() { shutdown(); }

void Shell::loadModule(const std::string& name, const std::string& libraryPath) {
    // "host" is kept back because createService compares with it before it looks in modules_; a
    // library of that name could not be reached.
    if (name == kHostModule || modules_.count(name))
        throw ShellError("module " + name + " is loaded already");
    auto module = ModuleLibrary::open(name, libraryPath);
    LOG4CPLUS_INFO(logger(), "loaded module " << name << " from " << module->path());
    modules_.emplace(name, std::move(module));
}

void Shell::addBuiltinClass(const std::string& className, BuiltinServiceMaker maker) {
    builtins_[className] = std::move(maker);
}

CmdService& Shell::createService(const std::string& name, const std::string& module,
                                 const std::string& className, const ServiceOptions& options) {
    if (name.empty() || name.find('.') != std::string::npos)
        throw ShellError("service name \"" + name + "\" must be non-empty, without a full stop");
    if (findSlot(name))
        throw ShellError("service " + name + " exists already");
    std::unique_ptr<CmdService> service;
    try {
        if (module == kHostModule) {
            auto maker = builtins_.find(className);
            if (maker == builtins_.end())
                throw ShellError("the host has no service class " + className);
            service = maker->second(*this, name, options);
        } else {
            auto found = modules_.find(module);
            if (found == modules_.end())
                throw ShellError("service " + name + ": module " + module + " is not loaded");
            // The module's service gets a connection with a null handler and no route. The factory
            // is handed only the raw pointer, so serviceShells_ keeps the connection until
            // shutdown has destroyed every service.
            auto shell = std::make_shared<ShellConnection>(loop_, name, nullptr);
            service = found->second->factory().createService(className.c_str(), shell.get());
            serviceShells_.push_back(std::move(shell));
        }
    } catch (const AssertionException& e) {
        throw ShellError("service " + name + ": class " + className + " refused: " + e.getText());
    }
    if (!service)
        throw ShellError("service " + name + ": module " + module + " has no class " + className);
    auto slot = std::make_unique<ServiceSlot>();
    slot->name = name;
    slot->service = std::move(service);
    services_.push_back(std::move(slot));
    LOG4CPLUS_INFO(logger(), "service " << name << " (" << module << "/" << className << ")");
    return *services_.back()->service;
}

Shell::ServiceSlot* Shell::findSlot(std::string_view name) const {
    for (const auto& slot : services_)
        if (slot->name == name)
            return slot.get();
    return nullptr;
}

CmdService* Shell::findService(std::string_view name) const {
    ServiceSlot* slot = findSlot(name);
    return slot ? slot->service.get() : nullptr;
}

ServiceEndpoint& Shell::endpoint(const EndpointRef& ref) {
    ServiceSlot* slot = findSlot(ref.service);
    if (slot == nullptr)
        throw ShellError("no service " + ref.service + " for endpoint " + ref.text());
    // A name the service has accepted comes from the slot, without another createEndpoint. A
    // refusal is not stored, so the next request asks the service again.
    auto known = slot->endpoints.find(ref.endpoint);
    if (known != slot->endpoints.end())
        return *known->second;
    ServiceEndpoint* made = nullptr;
    try {
        made = slot->service->createEndpoint(ref.endpoint.c_str());
    } catch (const AssertionException& e) {
        throw ShellError("endpoint " + ref.text() + " refused: " + e.getText());
    }
    if (made == nullptr)
        throw ShellError("endpoint " + ref.text() + " refused");
    slot->endpoints.emplace(ref.endpoint, made);
    return *made;
}

bool Shell::isConnected(const EndpointRef& ref) const { return connected_.count(ref.text()) > 0; }

void Shell::addLink(std::unique_ptr<Link> link) {
    connected_.insert(link->a.text());
    // A Route link's b is only an owner with an empty endpoint, with the text "pins." for an owner
    // pins. Several routes may share that owner, so the text must not be marked as taken.
    if (link->kind != LinkKind::Route)
        connected_.insert(link->b.text());
    links_.push_back(std::move(link));
}

void Shell::requireUnconnected(const EndpointRef& ref) const {
    if (isConnected(ref))
        throw ShellError("endpoint " + ref.text() + " is connected already");
}

void Shell::connectPeers(const EndpointRef& a, const EndpointRef& b) {
    // Both checks come before endpoint(), which would otherwise make an endpoint for a link that
    // is then refused.
    requireUnconnected(a);
    requireUnconnected(b);
    ServiceEndpoint& first = endpoint(a);
    ServiceEndpoint& second = endpoint(b);
    try {
        first.attachPeer(&second);
        second.attachPeer(&first);
    } catch (const AssertionException& e) {
        // If the second attachPeer throws, first is already attached to second; disconnecting it
        // undoes that half before the error goes out.
        first.disconnect();
        throw ShellError("cannot connect " + a.text() + " to " + b.text() + ": " + e.getText());
    }
    addLink(std::make_unique<Link>(Link{LinkKind::Peer, a, b, {}}));
    LOG4CPLUS_INFO(logger(), "connected " << a.text() << " <-> " << b.text() << " (in process)");
}

void Shell::connectThroughShell(const EndpointRef& a, const EndpointRef& b) {
    requireUnconnected(a);
    requireUnconnected(b);
    ServiceEndpoint& first = endpoint(a);
    ServiceEndpoint& second = endpoint(b);
    // Each connection serves its endpoint both ways. A line first sends goes through toFirst's
    // sendCmd and SentLines to toFirst's route, which gives it to toSecond->deliver and so to
    // second's handler.
    auto toFirst = std::make_shared<ShellConnection>(loop_, a.text(), first.getHandler());
    auto toSecond = std::make_shared<ShellConnection>(loop_, b.text(), second.getHandler());
    toFirst->countAs(metrics_, a.service, a.endpoint);
    toSecond->countAs(metrics_, b.service, b.endpoint);
    // Each route is owned by the other connection of the same link, so the
    // raw pointer it holds lives as long as the route can run.
    toFirst->setRoute(
        [peer = toSecond.get()](const std::string& line) { reportFailed(peer->deliver(line)); });
    // Were the captured pointers shared ones, each connection would own the other through its
    // route and neither would be freed.
    toSecond->setRoute(
        [peer = toFirst.get()](const std::string& line) { reportFailed(peer->deliver(line)); });
    try {
        first.shellConnectEx(toFirst.get(), nullptr);
    } catch (const AssertionException& e) {
        throw ShellError("cannot connect " + a.text() + ": " + e.getText());
    }
    try {
        second.shellConnectEx(toSecond.get(), nullptr);
    } catch (const AssertionException& e) {
        // first was given the raw pointer to toFirst; it is disconnected before the local
        // shared_ptrs free both connections.
        first.disconnect();
        throw ShellError("cannot connect " + b.text() + ": " + e.getText());
    }
    addLink(std::make_unique<Link>(Link{LinkKind::Shell, a, b, {toFirst, toSecond}}));
    LOG4CPLUS_INFO(logger(), "connected " << a.text() << " <-> " << b.text() << " (shell)");
    // Both sides hear that they are connected on a later turn of the loop, as
    // the socket service's pins tell theirs, before any line sent after; a
    // link torn down by then says nothing.
    toFirst->postEvent(kCmdEventConnected);
    // Both events are queued before either is raised, so a line first sends in answer to its event
    // comes after second's event.
    toSecond->postEvent(kCmdEventConnected);
}

std::weak_ptr<ShellConnection> Shell::connectToRoute(const EndpointRef& a, const std::string& owner,
                                                     ShellConnection::Route route) {
    requireUnconnected(a);
    ServiceEndpoint& first = endpoint(a);
    auto connection = std::make_shared<ShellConnection>(loop_, a.text(), first.getHandler());
    connection->countAs(metrics_, a.service, a.endpoint);
    connection->setRoute(std::move(route));
    try {
        first.shellConnectEx(connection.get(), nullptr);
    } catch (const AssertionException& e) {
        throw ShellError("cannot connect " + a.text() + ": " + e.getText());
    }
    // The link is the lasting owner of the connection; the caller's weak pointer expires once
    // tearDown clears it. Naming the owner as b.service lets destroyService find the link from
    // that side too.
    addLink(std::make_unique<Link>(Link{LinkKind::Route, a, EndpointRef{owner, ""}, {connection}}));
    LOG4CPLUS_INFO(logger(), "connected " << a.text() << " -> " << owner);
    return connection;
}

void Shell::tearDown(Link& link) {
    // Disconnecting may raise notices inside the service; whatever they send
    // is posted and finds no connection any more.
    endpoint(link.a).disconnect();
    if (link.kind == LinkKind::Shell)
        endpoint(link.b).disconnect();
    // The endpoints were handed raw pointers to these connections, so the connections go only
    // after the disconnects.
    link.connections.clear();
}

void Shell::destroyService(const std::string& name) {
    auto slot = std::find_if(services_.begin(), services_.end(),
                             [&](const auto& s) { return s->name == name; });
    if (slot == services_.end())
        return;
    // Erased in one sweep: a service may hold thousands of links.
    std::erase_if(links_, [&](const std::unique_ptr<Link>& held) {
        Link& link = *held;
        if (link.a.service != name && link.b.service != name)
            return false;
        // The service's slot is still in services_ here, which tearDown needs because endpoint()
        // looks it up.
        tearDown(link);
        connected_.erase(link.a.text());
        if (link.kind != LinkKind::Route)
            connected_.erase(link.b.text());
        return true;
    });
    (*slot)->endpoints.clear();
    (*slot)->service.reset();
    // Erasing keeps the order of the other slots, on which shutdown relies. name must not refer to
    // the slot's own string, since it is logged after the slot is gone.
    services_.erase(slot);
    LOG4CPLUS_INFO(logger(), "service " << name << " destroyed");
}

void Shell::shutdown() {
    while (!services_.empty()) {
        const std::string newest = services_.back()->name; // the slot goes with the service
        destroyService(newest);
    }
    serviceShells_.clear();
    // Modules go last: the code of their services, destructors included, comes from the libraries.
    modules_.clear();
}

} // namespace kx::host
