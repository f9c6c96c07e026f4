// The widget service's composing and decoding proxy, made from its list of
// operations: calls become "pk:" commands through the shell, and decoded
// commands are applied to the delegate.
#include "Panelkit/PanelkitCtrlIntf.h"
#include "Switchyard/CmdProxy.h"

namespace kx {
namespace {

const cmdproxy::DecoderTable<PanelkitCtrlIntf>& decoders() {
    static const cmdproxy::DecoderTable<PanelkitCtrlIntf> table{PANELKIT_CTRL_OPS(KX_CMD_DECODER)};
    return table;
}

class PanelkitCtrlIntfImpl final : public cmdproxy::CmdProxy<PanelkitCtrlIntf> {
public:
    PanelkitCtrlIntfImpl(ISwitchyard* shell, PanelkitCtrlIntf* delegate, const char* prefix)
        : CmdProxy(shell, delegate, prefix, "PanelkitCtrlIntf", decoders()) {}

    PANELKIT_CTRL_OPS(KX_CMD_SEND_OP)
};

} // namespace

std::unique_ptr<PanelkitCtrlIntf> Panelkit_createPanelkitCtrlIntfImpl(ISwitchyard* shell,
                                                                      PanelkitCtrlIntf* delegate,
                                                                      const char* prefix) {
    return std::make_unique<PanelkitCtrlIntfImpl>(shell, delegate, prefix);
}

} // namespace kx
