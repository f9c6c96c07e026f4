// Default bodies of the asynchronous socket service's control protocol: every
// operation forwards to getDelegate(), which the bare interface does not have.
#include "Switchyard/AsyncSocketServiceCtrlIntf.h"

#include "Switchyard/SwitchyardAssertionException.h"

namespace kx {

// The bare interface decodes nothing; a proxy overrides this.
bool AsyncSocketServiceCtrlIntf::handleCmd(CmdParser*) { return false; }

AsyncSocketServiceCtrlIntf* AsyncSocketServiceCtrlIntf::getDelegate() {
    throw CmdProtocolAssertionException("0", "AsyncSocketServiceCtrlIntf", __LINE__);
}

void AsyncSocketServiceCtrlIntf::SetOutboundAddr(const CmdHost& host) {
    getDelegate()->SetOutboundAddr(host);
}

void AsyncSocketServiceCtrlIntf::BindInboundEndpoint(const char* pinName,
                                                     const char* endpointName) {
    getDelegate()->BindInboundEndpoint(pinName, endpointName);
}

void AsyncSocketServiceCtrlIntf::EnableListenPort(int port, int enable) {
    getDelegate()->EnableListenPort(port, enable);
}

void AsyncSocketServiceCtrlIntf::CreateAsyncSocketServer(int port, int backlog, int flags) {
    getDelegate()->CreateAsyncSocketServer(port, backlog, flags);
}

void AsyncSocketServiceCtrlIntf::SetParameter(const char* name, int value) {
    getDelegate()->SetParameter(name, value);
}

} // namespace kx
