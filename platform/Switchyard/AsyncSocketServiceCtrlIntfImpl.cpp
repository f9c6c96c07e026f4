// The asynchronous socket service's composing and decoding proxy, made from
// its list of operations: calls become "as:" commands through the shell, and
// decoded commands are applied to the delegate.
#include "Switchyard/AsyncSocketServiceCtrlIntf.h"
#include "Switchyard/CmdProxy.h"

namespace kx {
namespace {

const cmdproxy::DecoderTable<AsyncSocketServiceCtrlIntf>& decoders() {
    static const cmdproxy::DecoderTable<AsyncSocketServiceCtrlIntf> table{
        ASYNC_SOCKET_SERVICE_CTRL_OPS(KX_CMD_DECODER)};
    return table;
}

class AsyncSocketServiceCtrlIntfImpl final : public cmdproxy::CmdProxy<AsyncSocketServiceCtrlIntf> {
public:
    AsyncSocketServiceCtrlIntfImpl(ISwitchyard* shell, AsyncSocketServiceCtrlIntf* delegate,
                                   const char* prefix)
        : CmdProxy(shell, delegate, prefix, "AsyncSocketServiceCtrlIntf", decoders()) {}

    ASYNC_SOCKET_SERVICE_CTRL_OPS(KX_CMD_SEND_OP)
};

} // namespace

std::unique_ptr<AsyncSocketServiceCtrlIntf> Switchyard_createAsyncSocketServiceCtrlIntfImpl(
    ISwitchyard* shell, AsyncSocketServiceCtrlIntf* delegate, const char* prefix) {
    return std::make_unique<AsyncSocketServiceCtrlIntfImpl>(shell, delegate, prefix);
}

} // namespace kx
