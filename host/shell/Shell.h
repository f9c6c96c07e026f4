// The command shell of screendeck-host: the services it made, the modules they
// came from, and the connections it wired between their endpoints.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "Switchyard/CmdService.h"
#include "shell/ShellConnection.h"
#include "telemetry/HostMetrics.h"

namespace kx {
class ServiceEndpoint;
}

namespace kx::host {

class ModuleLibrary;

class ShellError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "<service>.<endpoint>": a service name holds no full stop, an endpoint name may.
struct EndpointRef {
    std::string service;
    std::string endpoint;

    // Throws ShellError for a text without a service and an endpoint part.
    static EndpointRef parse(std::string_view text);
    std::string text() const { return service + "." + endpoint; }
};

// Options of a host service, from its table in the configuration.
using ServiceOptions = std::map<std::string, std::string, std::less<>>;

class Shell;
// Makes a service of one of the host's own classes.
using BuiltinServiceMaker = std::function<std::unique_ptr<CmdService>(
    Shell& shell, const std::string& serviceName, const ServiceOptions& options)>;

// The name of the host's own module, whose classes are made by BuiltinServiceMakers.
inline constexpr const char* kHostModule = "host";

// Every call into a service happens on the loop's thread, one at a time; the
// shell outlives its services, and each service is disconnected from all its
// connections before it is destroyed (a service's endpoints tell nobody when
// they go away). Services are destroyed in the reverse order of their making.
class Shell {
public:
    explicit Shell(boost::asio::io_context& loop);
    ~Shell();
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    boost::asio::io_context& loop() { return loop_; }
    // The host's metrics; the shell counts the lines of every connection it wires.
    HostMetrics& metrics() { return metrics_; }

    // Loads a service module by name (see ModuleLibrary). Throws ModuleLoadError.
    void loadModule(const std::string& name, const std::string& libraryPath);
    void addBuiltinClass(const std::string& className, BuiltinServiceMaker maker);

    // Asks the module's factory (or the host, for the module "host") for a
    // service of the class. Throws ShellError for a taken name, an unknown
    // module or class, or a factory that refuses.
    CmdService& createService(const std::string& name, const std::string& module,
                              const std::string& className, const ServiceOptions& options = {});
    CmdService* findService(std::string_view name) const;
    template <class T> T* findServiceAs(std::string_view name) const {
        return dynamic_cast<T*>(findService(name));
    }

    // The service's endpoint of that name, made on the first request.
    // Throws ShellError for an unknown service or a name the service refuses.
    ServiceEndpoint& endpoint(const EndpointRef& ref);

    // In process: each endpoint is attached to the other as its peer.
    void connectPeers(const EndpointRef& a, const EndpointRef& b);
    // Through the shell: each endpoint gets a connection of its own (with its
    // default prefix), and the lines one sends are delivered to the other.
    void connectThroughShell(const EndpointRef& a, const EndpointRef& b);
    // Through the shell to something that is not an endpoint (a pin, the
    // control input) and belongs to the service `owner`: the lines the endpoint
    // sends go to route; the caller feeds inbound lines and events through the
    // connection it gets back (weakly: it is gone once either side's service
    // is destroyed).
    std::weak_ptr<ShellConnection> connectToRoute(const EndpointRef& a, const std::string& owner,
                                                  ShellConnection::Route route);
    // Whether the shell connected the endpoint (in any of the three ways).
    bool isConnected(const EndpointRef& ref) const;

    // Disconnects every connection that touches the service, then destroys
    // it. Called between turns of the loop, never from inside a call of the
    // service itself.
    void destroyService(const std::string& name);
    // Destroys every service, newest first, then unloads the modules.
    void shutdown();

private:
    enum class LinkKind { Peer, Shell, Route };
    struct Link {
        LinkKind kind;
        EndpointRef a;
        EndpointRef b; // for a Route link: the owner service, endpoint empty
        std::vector<std::shared_ptr<ShellConnection>> connections;
    };
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const {
            return std::hash<std::string_view>{}(name);
        }
    };
    struct ServiceSlot {
        std::string name;
        std::unique_ptr<CmdService> service;
        // Not owned. Hashed: the module's service makes endpoints per pad.
        std::unordered_map<std::string, ServiceEndpoint*, NameHash, std::equal_to<>> endpoints;
    };

    ServiceSlot* findSlot(std::string_view name) const;
    void requireUnconnected(const EndpointRef& ref) const;
    void addLink(std::unique_ptr<Link> link);
    void tearDown(Link& link);

    boost::asio::io_context& loop_; // not owned; outlives the shell
    HostMetrics metrics_;           // before everything that holds its handles
    std::map<std::string, std::unique_ptr<ModuleLibrary>, std::less<>> modules_;
    std::map<std::string, BuiltinServiceMaker, std::less<>> builtins_;
    // The connection each module service is given at its making; it routes nowhere.
    std::vector<std::shared_ptr<ShellConnection>> serviceShells_;
    std::vector<std::unique_ptr<ServiceSlot>> services_; // in the order of making
    std::vector<std::unique_ptr<Link>> links_;
    // The text of every endpoint a link in links_ connects: a host makes
    // thousands of links, and every new one asks whether its ends are free.
    std::unordered_set<std::string> connected_;
};

} // namespace kx::host
