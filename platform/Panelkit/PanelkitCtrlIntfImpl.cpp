// The widget service's composing and decoding proxy, made from its list of
// operations: calls become "pk:" commands through the shell, and decoded
// commands are applied to the delegate.
#include "Panelkit/PanelkitCtrlIntf.h"
#include "Switchyard/CmdProxy.h"

namespace kx {
namespace {

KX_CMD_PROXY_CLASS(PanelkitCtrlIntfImpl, PanelkitCtrlIntf, "PanelkitCtrlIntf", PANELKIT_CTRL_OPS);

} // namespace

std::unique_ptr<PanelkitCtrlIntf> Panelkit_createPanelkitCtrlIntfImpl(ISwitchyard* shell,
                                                                      PanelkitCtrlIntf* delegate,
                                                                      const char* prefix) {
    return std::make_unique<PanelkitCtrlIntfImpl>(shell, delegate, prefix);
}

} // namespace kx
