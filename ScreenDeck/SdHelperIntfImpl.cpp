// The helper protocol's composing and decoding proxy, built like the module
// protocol's: calls become "sdh:" command lines (by default), decoded lines
// are applied to the delegate.
#include <memory>
#include <string>

#include "ScreenDeck/ScreenDeck.h"
#include "Switchyard/CmdProxySupport.h"

namespace kx {
namespace {

constexpr const char* kSourceFile = "ScreenDeck\\ScreenDeck";

// Lives on the shell's thread. The shell and the delegate outlive the proxy.
class SdHelperIntfImpl final : public SdHelperIntf {
public:
    SdHelperIntfImpl(ISwitchyard* shell, SdHelperIntf* delegate, const char* prefix)
        : shell(shell), delegate(delegate), prefix(cmdproxy::copyPrefix(prefix, kSourceFile)) {}

    SdHelperIntfImpl(const SdHelperIntfImpl&) = delete;
    SdHelperIntfImpl& operator=(const SdHelperIntfImpl&) = delete;

    // Built once, for every proxy of the protocol.
    static const CmdTable<SdHelperIntfImpl>& commands() {
        static const CmdTable<SdHelperIntfImpl> table{
            {"Helper_InitializeSdGui", &SdHelperIntfImpl::parseHelper_InitializeSdGui},
            {"Helper_SetupVidframeConnection",
             &SdHelperIntfImpl::parseHelper_SetupVidframeConnection},
            {"Helper_InitializeSdDropTarget",
             &SdHelperIntfImpl::parseHelper_InitializeSdDropTarget},
        };
        return table;
    }

    bool handleCmd(CmdParser* parser) override {
        return cmdproxy::dispatchCmd(*this, commands(), parser, prefix, delegate, kSourceFile);
    }

    SdHelperIntf* getDelegate() override { return delegate; }

    void Helper_InitializeSdGui(const char* name, const char* options, const char* text1,
                                const char* text2, int x, int y, int width, int height,
                                const char* hostData) override {
        send("Helper_InitializeSdGui", name, options, text1, text2, x, y, width, height, hostData);
    }
    void Helper_SetupVidframeConnection(const char* name, const char* pinName,
                                        const char* endpointName) override {
        send("Helper_SetupVidframeConnection", name, pinName, endpointName);
    }
    void Helper_InitializeSdDropTarget(const char* window, const char* text) override {
        send("Helper_InitializeSdDropTarget", window, text);
    }

private:
    template <class... Args> void send(const char* name, const Args&... args) {
        cmdproxy::sendCommand(shell, prefix, name, args...);
    }

    // Decoders: every argument into a local first, then the one call.
    void parseHelper_InitializeSdGui(CmdParser* parser) {
        const char* name = parser->getStr();
        const char* options = parser->getStr();
        const char* text1 = parser->getStr();
        const char* text2 = parser->getStr();
        const int x = parser->getInt();
        const int y = parser->getInt();
        const int width = parser->getInt();
        const int height = parser->getInt();
        const char* hostData = parser->getStr();
        cmdproxy::requireEnd(parser);
        delegate->Helper_InitializeSdGui(name, options, text1, text2, x, y, width, height,
                                         hostData);
    }
    void parseHelper_SetupVidframeConnection(CmdParser* parser) {
        const char* name = parser->getStr();
        const char* pinName = parser->getStr();
        const char* endpointName = parser->getStr();
        cmdproxy::requireEnd(parser);
        delegate->Helper_SetupVidframeConnection(name, pinName, endpointName);
    }
    void parseHelper_InitializeSdDropTarget(CmdParser* parser) {
        const char* window = parser->getStr();
        const char* text = parser->getStr();
        cmdproxy::requireEnd(parser);
        delegate->Helper_InitializeSdDropTarget(window, text);
    }

    ISwitchyard* shell; // not owned; outlives this
    // not owned; outlives this; null for a proxy that only sends
    SdHelperIntf* delegate;
    const std::string prefix;
};

} // namespace

std::unique_ptr<SdHelperIntf>
ScreenDeck_createSdHelperIntfImpl(ISwitchyard* shell, SdHelperIntf* delegate, const char* prefix) {
    return std::make_unique<SdHelperIntfImpl>(shell, delegate, prefix);
}

} // namespace kx
