// One endpoint of the headless widget service: a module's way into the widget
// model and the model's way back with events.
#pragma once

#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>

#include "Panelkit/PanelkitCtrlIntf.h"
#include "shell/HostEndpoint.h"
#include "shell/ShellConnection.h"
#include "widgets/WidgetModel.h"

namespace kx::host {

// Connected in process (attachPeer, the usual way for a module's "PkCtrl") or
// through the shell. Both directions go through a queue on the loop: a call on
// the P face is composed and applied to the model on a later turn, and an event
// from the model is composed and handed to the peer's P face on a later turn
// (dropped if the endpoint is disconnected by then).
class WidgetEndpoint final : public HostEndpointT<PanelkitCtrlIntf>, public WidgetClient {
public:
    WidgetEndpoint(boost::asio::io_context& loop, WidgetModel& model, std::string label);
    ~WidgetEndpoint() override;

    // The request queue.
    PanelkitCtrlIntf* getDelegate() override;
    // A client that leaves takes its subscriptions with it.
    void disconnect() override;

    PanelkitCtrlIntf& events() override { return *eventComposer_; }
    const std::string& clientName() const override { return label_; }

private:
    class ModelFace;
    class PeerFace;

    WidgetModel& model_; // not owned; outlives this
    std::string label_;
    std::unique_ptr<ModelFace> modelFace_;
    std::unique_ptr<PeerFace> peerFace_;
    std::unique_ptr<PanelkitCtrlIntf> requestDecoder_;
    std::shared_ptr<ShellConnection> requestQueue_;
    std::unique_ptr<PanelkitCtrlIntf> requestComposer_;
    std::unique_ptr<PanelkitCtrlIntf> eventDecoder_;
    std::shared_ptr<ShellConnection> eventQueue_;
    std::unique_ptr<PanelkitCtrlIntf> eventComposer_;
};

} // namespace kx::host
