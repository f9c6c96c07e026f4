// The video box's composing and decoding proxy, made from its lists of
// operations, those of its CCTVStateIntf side included: calls become "vf:"
// commands through the shell, and decoded commands are applied to the delegate.
#include "Switchyard/CmdProxy.h"
#include "Vidframe/VidframeProtocol.h"

namespace kx {
namespace {

// The display operations and the store's, in one table.
#define VIDFRAME_PROTOCOL_OPS(X) VIDFRAME_OPS(X) CCTV_STATE_OPS(X)

KX_CMD_PROXY_CLASS(VidframeProtocolImpl, VidframeProtocol, "VidframeProtocol",
                   VIDFRAME_PROTOCOL_OPS);

} // namespace

std::unique_ptr<VidframeProtocol> Ravelin_createVidframeProtocolImpl(ISwitchyard* shell,
                                                                     VidframeProtocol* delegate,
                                                                     const char* prefix) {
    return std::make_unique<VidframeProtocolImpl>(shell, delegate, prefix);
}

} // namespace kx
