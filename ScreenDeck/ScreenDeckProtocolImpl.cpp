// The module protocol's composing and decoding proxy, made from its list of
// operations: each command called on it becomes one command line through the
// shell, and each line handed to handleCmd is decoded in full and then
// applied to the delegate.
#include <memory>

#include "ScreenDeck/ScreenDeck.h"
#include "Switchyard/CmdProxy.h"

namespace kx {
namespace {

// Its assertions name the module.
KX_CMD_PROXY_CLASS(ScreenDeckProtocolImpl, ScreenDeckProtocol, "ScreenDeck\\ScreenDeck",
                   SCREENDECK_OPS);

} // namespace

std::unique_ptr<ScreenDeckProtocol>
ScreenDeck_createScreenDeckProtocolImpl(ISwitchyard* shell, ScreenDeckProtocol* delegate,
                                        const char* prefix) {
    return std::make_unique<ScreenDeckProtocolImpl>(shell, delegate, prefix);
}

} // namespace kx
