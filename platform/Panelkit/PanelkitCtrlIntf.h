// The widget service's protocol (prefix "pk:"): operations that address
// widgets by full name, and the events the service reports back.
#pragma once

#include <memory>

#include "Panelkit/PanelkitCtrlOps.h"
#include "Switchyard/CmdHandler.h"

namespace kx {

class ISwitchyard;

class PanelkitCtrlIntf : public CmdHandler {
public:
    bool handleCmd(CmdParser* parser) override;
    // The object the default operations forward to; the default has none and
    // throws CmdProtocolAssertionException "0".
    virtual PanelkitCtrlIntf* getDelegate();

    // The operations (Panelkit/PanelkitCtrlOps.h), each forwarding to
    // getDelegate() by default.
    PANELKIT_CTRL_OPS(KX_CMD_FORWARDING_OP)
};

// The composing and decoding proxy: calls on it become "pk:" commands through
// the shell; commands handed to its handleCmd are applied to the delegate
// (which may be null for a proxy used only for sending).
std::unique_ptr<PanelkitCtrlIntf> Panelkit_createPanelkitCtrlIntfImpl(ISwitchyard* shell,
                                                                      PanelkitCtrlIntf* delegate,
                                                                      const char* prefix);

} // namespace kx
