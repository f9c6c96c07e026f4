// The video box's composing and decoding proxy, made from its lists of
// operations, those of its CCTVStateIntf side included: calls become "vf:"
// commands through the shell, and decoded commands are applied to the delegate.
#include "Switchyard/CmdProxy.h"
#include "Vidframe/VidframeProtocol.h"

namespace kx {
namespace {

const cmdproxy::DecoderTable<VidframeProtocol>& decoders() {
    static const cmdproxy::DecoderTable<VidframeProtocol> table{VIDFRAME_OPS(KX_CMD_DECODER)
                                                                    CCTV_STATE_OPS(KX_CMD_DECODER)};
    return table;
}

class VidframeProtocolImpl final : public cmdproxy::CmdProxy<VidframeProtocol> {
public:
    VidframeProtocolImpl(ISwitchyard* shell, VidframeProtocol* delegate, const char* prefix)
        : CmdProxy(shell, delegate, prefix, "VidframeProtocol", decoders()) {}

    VIDFRAME_OPS(KX_CMD_SEND_OP)
    CCTV_STATE_OPS(KX_CMD_SEND_OP)
};

} // namespace

std::unique_ptr<VidframeProtocol> Ravelin_createVidframeProtocolImpl(ISwitchyard* shell,
                                                                     VidframeProtocol* delegate,
                                                                     const char* prefix) {
    return std::make_unique<VidframeProtocolImpl>(shell, delegate, prefix);
}

} // namespace kx
