// The recording peers of the scenario harness.
#include "harness/Recorders.h"

namespace kx::harness {

void RecordingShell::sendCmd(CmdComposer* sent) {
    std::string text = label;
    text.push_back(' ');
    text.append(sent->line());
    output.sent(text);
    if (observer)
        observer(sent->line());
}

RecordingWidgetService::RecordingWidgetService(HarnessOutput& output, const std::string& label)
    : shell(output, label), commands(Panelkit_createPanelkitCtrlIntfImpl(&shell, nullptr, "pk:")) {}

void RecordingWidgetService::disconnect() {
    if (peer == nullptr)
        return;
    // Cleared first: the peer's disconnect calls back here.
    ServiceEndpoint* former = peer;
    peer = nullptr;
    former->disconnect();
}

} // namespace kx::harness
