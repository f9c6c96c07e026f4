// The helper protocol's composing and decoding proxy, made from its list of
// operations like the module protocol's: calls become "sdh:" command lines
// (by default), decoded lines are applied to the delegate.
#include <memory>

#include "ScreenDeck/ScreenDeck.h"
#include "Switchyard/CmdProxy.h"

namespace kx {
namespace {

// Its assertions name the module.
KX_CMD_PROXY_CLASS(SdHelperIntfImpl, SdHelperIntf, "ScreenDeck\\ScreenDeck", SD_HELPER_OPS);

} // namespace

std::unique_ptr<SdHelperIntf>
ScreenDeck_createSdHelperIntfImpl(ISwitchyard* shell, SdHelperIntf* delegate, const char* prefix) {
    return std::make_unique<SdHelperIntfImpl>(shell, delegate, prefix);
}

} // namespace kx
