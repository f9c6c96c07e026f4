// The module protocol's composing and decoding proxy, made from its list of
// operations: each command called on it becomes one command line through the
// shell, and each line handed to handleCmd is decoded in full and then
// applied to the delegate.
#include <memory>

#include "ScreenDeck/ScreenDeck.h"
#include "Switchyard/CmdProxy.h"

namespace kx {
namespace {

const cmdproxy::DecoderTable<ScreenDeckProtocol>& decoders() {
    static const cmdproxy::DecoderTable<ScreenDeckProtocol> table{SCREENDECK_OPS(KX_CMD_DECODER)};
    return table;
}

class ScreenDeckProtocolImpl final : public cmdproxy::CmdProxy<ScreenDeckProtocol> {
public:
    // Its assertions name the module.
    ScreenDeckProtocolImpl(ISwitchyard* shell, ScreenDeckProtocol* delegate, const char* prefix)
        : CmdProxy(shell, delegate, prefix, "ScreenDeck\\ScreenDeck", decoders()) {}

    SCREENDECK_OPS(KX_CMD_SEND_OP)
};

} // namespace

std::unique_ptr<ScreenDeckProtocol>
ScreenDeck_createScreenDeckProtocolImpl(ISwitchyard* shell, ScreenDeckProtocol* delegate,
                                        const char* prefix) {
    return std::make_unique<ScreenDeckProtocolImpl>(shell, delegate, prefix);
}

} // namespace kx
