// The bare widget service's protocol: it decodes nothing, and its default
// operations forward to getDelegate(), which it does not have.
#include "Panelkit/PanelkitCtrlIntf.h"

#include "Switchyard/SwitchyardAssertionException.h"

namespace kx {

// The bare interface decodes nothing; a proxy overrides this.
bool PanelkitCtrlIntf::handleCmd(CmdParser*) { return false; }

PanelkitCtrlIntf* PanelkitCtrlIntf::getDelegate() {
    throw CmdProtocolAssertionException("0", "PanelkitCtrlIntf", __LINE__);
}

} // namespace kx
