// The endpoint class of the host's own services: a SimpleEndpointBaseT that
// can also be connected through the shell with its protocol's proxy, and whose
// P face forwards to a delegate the service names.
#pragma once

#include <memory>

#include "Switchyard/SwitchyardAssertionException.h"
#include "Switchyard/SwitchyardJr.h"

namespace kx::host {

template <class P> class HostEndpointT : public SimpleEndpointBaseT<P> {
public:
    using ProxyFactory = std::unique_ptr<P> (*)(ISwitchyard*, P*, const char*);

    // delegate: where the P face's calls go (not owned; outlives this).
    HostEndpointT(P* delegate, ProxyFactory factory, const char* defaultPrefix)
        : delegate_(delegate), factory_(factory), defaultPrefix_(defaultPrefix) {}

    P* getDelegate() override { return delegate_; }

    // The proxy decodes inbound commands onto the P face and composes the
    // outbound ones through the shell.
    void shellConnectEx(ISwitchyard* shell, const char* prefix) override {
        if (this->protocol != nullptr)
            throw CmdProtocolAssertionException("protocol == 0 && \"Already connected\"",
                                                "HostEndpoint", __LINE__);
        this->shell = shell;
        this->impl = factory_(shell, this->getInbound(), prefix ? prefix : defaultPrefix_);
        this->protocol = this->impl.get();
    }

private:
    P* delegate_; // not owned
    ProxyFactory factory_;
    const char* defaultPrefix_; // a literal
};

} // namespace kx::host
