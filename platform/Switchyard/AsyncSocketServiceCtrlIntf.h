// Control protocol of the asynchronous socket service (prefix "as:"): points
// outbound pins at remote stations and manages listening sockets.
#pragma once

#include <memory>

#include "Switchyard/AsyncSocketServiceCtrlOps.h"
#include "Switchyard/CmdHandler.h"

namespace kx {

class ISwitchyard;

class AsyncSocketServiceCtrlIntf : public CmdHandler {
public:
    bool handleCmd(CmdParser* parser) override;
    // The object the default operations forward to; the default has none and
    // throws CmdProtocolAssertionException "0".
    virtual AsyncSocketServiceCtrlIntf* getDelegate();

    // The operations (Switchyard/AsyncSocketServiceCtrlOps.h), each forwarding
    // to getDelegate() by default.
    ASYNC_SOCKET_SERVICE_CTRL_OPS(KX_CMD_FORWARDING_OP)
};

// The composing and decoding proxy: calls on it become "as:" commands through
// the shell; commands handed to its handleCmd are applied to the delegate
// (which may be null for a proxy used only for sending).
std::unique_ptr<AsyncSocketServiceCtrlIntf> Switchyard_createAsyncSocketServiceCtrlIntfImpl(
    ISwitchyard* shell, AsyncSocketServiceCtrlIntf* delegate, const char* prefix);

} // namespace kx
