// The connection operations an endpoint class may leave to the platform.
#include "Switchyard/ServiceEndpoint.h"

#include "Switchyard/SwitchyardAssertionException.h"

namespace kx {

void ServiceEndpoint::directConnect(ServiceEndpoint* peer) {
    attachPeer(peer);
    peer->attachPeer(this);
}

void ServiceEndpoint::shellConnect(ISwitchyard* shell) { shellConnectEx(shell, nullptr); }

void ServiceEndpoint::shellConnectEx(ISwitchyard*, const char*) {
    throw SwitchyardAssertionException("0 && \"No composing proxy for this endpoint\"",
                                       "Switchyard", __LINE__);
}

void ServiceEndpoint::bindToShell(ISwitchyard*, const char*) {}

} // namespace kx
