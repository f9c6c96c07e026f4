// The video display box's protocol (prefix "vf:"). The first argument of each
// display operation names the box's pattern set; positions are D1 to D16.
#pragma once

#include <memory>

#include "Switchyard/CmdHandler.h"
#include "Vidframe/CCTVStateIntf.h"
#include "Vidframe/VidframeOps.h"

namespace kx {

class ISwitchyard;

class VidframeProtocol : public CmdHandler, public CCTVStateIntf {
public:
    bool handleCmd(CmdParser* parser) override;
    // The object the default operations forward to; the default has none and
    // throws CmdProtocolAssertionException "0".
    virtual VidframeProtocol* getDelegate();

    // The display operations (Vidframe/VidframeOps.h) and those of the
    // CCTVStateIntf side, each forwarding to getDelegate() by default.
    VIDFRAME_OPS(KX_CMD_FORWARDING_OP)
    CCTV_STATE_OPS(KX_CMD_FORWARDING_OVERRIDE)
};

// The composing and decoding proxy: calls on it become "vf:" commands through
// the shell; commands handed to its handleCmd are applied to the delegate
// (which may be null for a proxy used only for sending).
std::unique_ptr<VidframeProtocol> Ravelin_createVidframeProtocolImpl(ISwitchyard* shell,
                                                                     VidframeProtocol* delegate,
                                                                     const char* prefix);

} // namespace kx
