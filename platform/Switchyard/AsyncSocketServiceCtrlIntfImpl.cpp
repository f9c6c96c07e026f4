// The asynchronous socket service's composing and decoding proxy: each
// operation called on it becomes one "as:" command through the shell, and each
// command handed to handleCmd is decoded and applied to the delegate.
#include "Switchyard/AsyncSocketServiceCtrlIntf.h"
#include "Switchyard/CmdProxySupport.h"

namespace kx {
namespace {

// Names the protocol in the assertions the proxy raises.
constexpr const char* kSourceFile = "AsyncSocketServiceCtrlIntf";

// Lives on the shell's thread. The shell and the delegate outlive the proxy.
class AsyncSocketServiceCtrlIntfImpl final : public AsyncSocketServiceCtrlIntf {
public:
    AsyncSocketServiceCtrlIntfImpl(ISwitchyard* shell, AsyncSocketServiceCtrlIntf* delegate,
                                   const char* prefix)
        : shell(shell), delegate(delegate), prefix(cmdproxy::copyPrefix(prefix, kSourceFile)) {}

    AsyncSocketServiceCtrlIntfImpl(const AsyncSocketServiceCtrlIntfImpl&) = delete;
    AsyncSocketServiceCtrlIntfImpl& operator=(const AsyncSocketServiceCtrlIntfImpl&) = delete;

    // Built once, for every proxy of the protocol.
    static const CmdTable<AsyncSocketServiceCtrlIntfImpl>& commands() {
        static const CmdTable<AsyncSocketServiceCtrlIntfImpl> table{
            {"SetOutboundAddr", &AsyncSocketServiceCtrlIntfImpl::parseSetOutboundAddr},
            {"BindInboundEndpoint", &AsyncSocketServiceCtrlIntfImpl::parseBindInboundEndpoint},
            {"EnableListenPort", &AsyncSocketServiceCtrlIntfImpl::parseEnableListenPort},
            {"CreateAsyncSocketServer",
             &AsyncSocketServiceCtrlIntfImpl::parseCreateAsyncSocketServer},
            {"SetParameter", &AsyncSocketServiceCtrlIntfImpl::parseSetParameter},
        };
        return table;
    }

    bool handleCmd(CmdParser* parser) override {
        return cmdproxy::dispatchCmd(*this, commands(), parser, prefix, delegate, kSourceFile);
    }

    AsyncSocketServiceCtrlIntf* getDelegate() override { return delegate; }

    void SetOutboundAddr(const CmdHost& host) override { send("SetOutboundAddr", host); }
    void BindInboundEndpoint(const char* pinName, const char* endpointName) override {
        send("BindInboundEndpoint", pinName, endpointName);
    }
    void EnableListenPort(int port, int enable) override { send("EnableListenPort", port, enable); }
    void CreateAsyncSocketServer(int port, int backlog, int flags) override {
        send("CreateAsyncSocketServer", port, backlog, flags);
    }
    void SetParameter(const char* name, int value) override { send("SetParameter", name, value); }

private:
    template <class... Args> void send(const char* name, const Args&... args) {
        cmdproxy::sendCommand(shell, prefix, name, args...);
    }

    // Decoders: read the arguments in wire order into locals (the order of
    // evaluation of call arguments is unspecified), then make the one call.
    void parseSetOutboundAddr(CmdParser* parser) {
        const auto host = cmdproxy::readRecord<CmdHost>(parser);
        cmdproxy::requireEnd(parser);
        delegate->SetOutboundAddr(host);
    }
    void parseBindInboundEndpoint(CmdParser* parser) {
        const char* pinName = parser->getStr();
        const char* endpointName = parser->getStr();
        cmdproxy::requireEnd(parser);
        delegate->BindInboundEndpoint(pinName, endpointName);
    }
    void parseEnableListenPort(CmdParser* parser) {
        const int port = parser->getInt();
        const int enable = parser->getInt();
        cmdproxy::requireEnd(parser);
        delegate->EnableListenPort(port, enable);
    }
    void parseCreateAsyncSocketServer(CmdParser* parser) {
        const int port = parser->getInt();
        const int backlog = parser->getInt();
        const int flags = parser->getInt();
        cmdproxy::requireEnd(parser);
        delegate->CreateAsyncSocketServer(port, backlog, flags);
    }
    void parseSetParameter(CmdParser* parser) {
        const char* name = parser->getStr();
        const int value = parser->getInt();
        cmdproxy::requireEnd(parser);
        delegate->SetParameter(name, value);
    }

    ISwitchyard* shell; // not owned; outlives this
    // not owned; outlives this; null for a proxy that only sends
    AsyncSocketServiceCtrlIntf* delegate;
    const std::string prefix;
};

} // namespace

std::unique_ptr<AsyncSocketServiceCtrlIntf> Switchyard_createAsyncSocketServiceCtrlIntfImpl(
    ISwitchyard* shell, AsyncSocketServiceCtrlIntf* delegate, const char* prefix) {
    return std::make_unique<AsyncSocketServiceCtrlIntfImpl>(shell, delegate, prefix);
}

} // namespace kx
