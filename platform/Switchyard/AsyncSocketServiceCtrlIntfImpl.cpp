// The asynchronous socket service's composing and decoding proxy, made from
// its list of operations: calls become "as:" commands through the shell, and
// decoded commands are applied to the delegate.
#include "Switchyard/AsyncSocketServiceCtrlIntf.h"
#include "Switchyard/CmdProxy.h"

namespace kx {
namespace {

KX_CMD_PROXY_CLASS(AsyncSocketServiceCtrlIntfImpl, AsyncSocketServiceCtrlIntf,
                   "AsyncSocketServiceCtrlIntf", ASYNC_SOCKET_SERVICE_CTRL_OPS);

} // namespace

std::unique_ptr<AsyncSocketServiceCtrlIntf> Switchyard_createAsyncSocketServiceCtrlIntfImpl(
    ISwitchyard* shell, AsyncSocketServiceCtrlIntf* delegate, const char* prefix) {
    return std::make_unique<AsyncSocketServiceCtrlIntfImpl>(shell, delegate, prefix);
}

} // namespace kx
