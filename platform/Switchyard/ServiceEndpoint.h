// One named connection point of a service, as the shell sees it. The shell
// connects an endpoint either to another endpoint of the process (attachPeer)
// or to itself with a composing proxy (shellConnectEx), hands inbound commands
// to its handler, and disconnects it before the service goes away.
#pragma once

namespace kx {

class CmdHandler;
class ISwitchyard;

class ServiceEndpoint {
public:
    ServiceEndpoint() = default;
    ServiceEndpoint(const ServiceEndpoint&) = delete;
    ServiceEndpoint& operator=(const ServiceEndpoint&) = delete;
    // Tells neither the shell nor a peer: the shell disconnects first.
    virtual ~ServiceEndpoint() = default;

    virtual void attachPeer(ServiceEndpoint* peer) = 0;
    // Connects two endpoints of the process to each other.
    virtual void directConnect(ServiceEndpoint* peer);
    // shellConnectEx with the endpoint's default prefix.
    virtual void shellConnect(ISwitchyard* shell);
    // The inbound interface a peer or the shell hands commands to.
    virtual CmdHandler* getHandler() = 0;
    // Connects through the shell with a composing proxy for the prefix (null:
    // the endpoint's default). An endpoint without a proxy of its own refuses
    // with SwitchyardAssertionException.
    virtual void shellConnectEx(ISwitchyard* shell, const char* prefix);
    // Tells the endpoint the name under which the shell knows it; the default keeps nothing.
    virtual void bindToShell(ISwitchyard* shell, const char* name);
    // Back to the unconnected state; never fails.
    virtual void disconnect() = 0;
};

} // namespace kx
