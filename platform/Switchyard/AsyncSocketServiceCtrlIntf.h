// Control protocol of the asynchronous socket service (prefix "as:"): points
// outbound pins at remote stations and manages listening sockets.
#pragma once

#include <memory>

#include "Switchyard/CmdHandler.h"
#include "Switchyard/CmdHost.h"

namespace kx {

class ISwitchyard;

class AsyncSocketServiceCtrlIntf : public CmdHandler {
public:
    bool handleCmd(CmdParser* parser) override;
    // The object the default operations forward to; the default has none and
    // throws CmdProtocolAssertionException "0".
    virtual AsyncSocketServiceCtrlIntf* getDelegate();

    // Points the pin pinName at host:port, to the station's endpoint remoteEndpoint.
    virtual void SetOutboundAddr(const CmdHost& host);
    virtual void BindInboundEndpoint(const char* pinName, const char* endpointName);
    virtual void EnableListenPort(int port, int enable);
    virtual void CreateAsyncSocketServer(int port, int backlog, int flags);
    virtual void SetParameter(const char* name, int value);
};

// The composing and decoding proxy: calls on it become "as:" commands through
// the shell; commands handed to its handleCmd are applied to the delegate
// (which may be null for a proxy used only for sending).
std::unique_ptr<AsyncSocketServiceCtrlIntf> Switchyard_createAsyncSocketServiceCtrlIntfImpl(
    ISwitchyard* shell, AsyncSocketServiceCtrlIntf* delegate, const char* prefix);

} // namespace kx
