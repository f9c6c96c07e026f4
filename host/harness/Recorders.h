// The peers the scenario harness puts around the module: they print what the
// module sends them and never answer.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "Panelkit/PanelkitCtrlIntf.h"
#include "Switchyard/CmdComposer.h"
#include "Switchyard/ISwitchyard.h"
#include "Switchyard/ServiceEndpoint.h"
#include "harness/HarnessOutput.h"

namespace kx::harness {

// A shell for one endpoint: prints every command sent through it as
// "<label> <command line>", then tells the observer, if any.
class RecordingShell final : public ISwitchyard {
public:
    using SentObserver = std::function<void(std::string_view line)>;

    RecordingShell(HarnessOutput& output, std::string label, SentObserver observer = {})
        : output(output), label(std::move(label)), observer(std::move(observer)) {}

    CmdComposer* getComposer() override { return &composer; }
    void sendCmd(CmdComposer* sent) override;
    void detachHandler(CmdHandler*) override {}

private:
    HarnessOutput& output; // not owned; outlives this
    const std::string label;
    SentObserver observer;
    CmdComposer composer;
};

// The widget service as a peer endpoint: its protocol face is a send-only
// "pk:" proxy, so every widget call the module makes prints as
// "<label> pk:...". It takes a peer and lets it go; it never calls the peer
// except to disconnect it.
class RecordingWidgetService final : public ServiceEndpoint {
public:
    RecordingWidgetService(HarnessOutput& output, const std::string& label);

    void attachPeer(ServiceEndpoint* newPeer) override { peer = newPeer; }
    CmdHandler* getHandler() override { return commands.get(); }
    void disconnect() override;

private:
    RecordingShell shell;
    std::unique_ptr<PanelkitCtrlIntf> commands;
    ServiceEndpoint* peer = nullptr; // not owned; outlives the connection
};

} // namespace kx::harness
