// The helper protocol's composing and decoding proxy, made from its list of
// operations like the module protocol's: calls become "sdh:" command lines
// (by default), decoded lines are applied to the delegate.
#include <memory>

#include "ScreenDeck/ScreenDeck.h"
#include "Switchyard/CmdProxy.h"

namespace kx {
namespace {

const cmdproxy::DecoderTable<SdHelperIntf>& decoders() {
    static const cmdproxy::DecoderTable<SdHelperIntf> table{SD_HELPER_OPS(KX_CMD_DECODER)};
    return table;
}

class SdHelperIntfImpl final : public cmdproxy::CmdProxy<SdHelperIntf> {
public:
    // Its assertions name the module.
    SdHelperIntfImpl(ISwitchyard* shell, SdHelperIntf* delegate, const char* prefix)
        : CmdProxy(shell, delegate, prefix, "ScreenDeck\\ScreenDeck", decoders()) {}

    SD_HELPER_OPS(KX_CMD_SEND_OP)
};

} // namespace

std::unique_ptr<SdHelperIntf>
ScreenDeck_createSdHelperIntfImpl(ISwitchyard* shell, SdHelperIntf* delegate, const char* prefix) {
    return std::make_unique<SdHelperIntfImpl>(shell, delegate, prefix);
}

} // namespace kx
