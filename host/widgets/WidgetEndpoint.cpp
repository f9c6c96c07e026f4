// The two queues of a widget endpoint and the faces at their far ends.
#include "widgets/WidgetEndpoint.h"

#include "Switchyard/SwitchyardAssertionException.h"
#include "net/NetLog.h"
#include "shell/HostLog.h"

namespace kx::host {
namespace {

// Carries calls both ways as lines of text, using four codecs from one factory and two queues. A
// request runs from requestComposer_ through requestQueue_ and requestDecoder_ to ModelFace, which
// calls the model; an event runs from eventComposer_ through eventQueue_ and eventDecoder_ to
// PeerFace, which hands it to the connected peer. All four codecs get the same prefix, since what
// one writes another has to read. The model knows the endpoint by its address, so the endpoint
// must be forgotten there before it goes away.
constexpr const char* kPrefix = "pk:";

// By the time a line is delivered its caller has long returned, so a failure can only be logged.
void reportFailed(const DeliveryResult& result) {
    if (!result.ok)
        LOG4CPLUS_ERROR(hostLogger<"Widgets">(), result.error);
}

} // namespace

// Applies the calls of a client to the model, naming the client where the
// model answers it.
class WidgetEndpoint::ModelFace final : public PanelkitCtrlIntf {
public:
    ModelFace(WidgetModel& model, WidgetClient& client) : model_(model), client_(client) {}

    // Calls that are not overridden below would be passed on to a delegate. There is none behind
    // the model, so they are refused.
    PanelkitCtrlIntf* getDelegate() override {
        throw CmdProtocolAssertionException("0 && \"Not a widget operation\"", "WidgetEndpoint",
                                            __LINE__);
    }
    // The client's address is stored with the subscription: events go back to it, and forgetClient
    // later finds the subscription by it.
    void Window_SetEvent2(const char* widget, const char* event, const char* cookie) override {
        model_.setEvent(&client_, widget, event, cookie);
    }
    void Window_SetFocus(const char* widget) override { model_.setFocus(widget); }
    void Window_SetBackgroundStyle(const char* widget, const char* style) override {
        model_.setBackgroundStyle(widget, style);
    }
    void Window_SetText(const char* widget, const char* text) override {
        model_.setText(widget, text);
    }
    void Window_SetWindowPos(const char* widget, const char* flags, int x, int y, int width,
                             int height) override {
        model_.setWindowPos(widget, flags, x, y, width, height);
    }
    void Window_AlignWindowPos(const char* widget, const char* alignment, const char* reference,
                               const char*) override {
        model_.alignWindowPos(widget, alignment, reference);
    }
    void Window_Show(const char* widget, int show) override { model_.show(widget, show); }
    void Button_SetCheck(const char* widget, int checked) override {
        model_.setCheck(widget, checked);
    }
    // Items are added to those already in the list, so two calls leave the entries of both.
    void ComboBox_SetList(const char* list, const char*, int count,
                          const char* const* items) override {
        model_.appendToList(list, count, items);
    }
    void ComboBox_SetCurSel(const char* list, int index) override {
        model_.setSelection(list, index);
    }
    // Only the numbers of columns and rows are used; the model works out the cells from the
    // block's own size.
    void LayoutBlock_Morphing(const char* block, int x, int y, int, int, int,
                              const char*) override {
        model_.morphLayout(block, x, y);
    }
    void DateTimePicker_QueryValue(const char* picker, const char* cookie) override {
        model_.queryPicker(&client_, picker, cookie);
    }

private:
    WidgetModel& model_;   // not owned
    WidgetClient& client_; // not owned: the endpoint that owns this
};

// The events' far end: the P face of whatever the endpoint is connected to.
class WidgetEndpoint::PeerFace final : public PanelkitCtrlIntf {
public:
    explicit PeerFace(WidgetEndpoint& endpoint) : endpoint_(endpoint) {}
    // Asked anew for each call and not stored, so events follow the endpoint to whatever peer it
    // has at that moment.
    PanelkitCtrlIntf* getDelegate() override { return endpoint_.getOutbound(); }

private:
    WidgetEndpoint& endpoint_; // not owned: owns this
};

WidgetEndpoint::WidgetEndpoint(boost::asio::io_context& loop, WidgetModel& model, std::string label)
    : HostEndpointT<PanelkitCtrlIntf>(nullptr, &Panelkit_createPanelkitCtrlIntfImpl, kPrefix),
      model_(model), label_(std::move(label)),
      modelFace_(std::make_unique<ModelFace>(model, *this)),
      peerFace_(std::make_unique<PeerFace>(*this)) {
    // Each chain is built from its far end: the queue needs the decoder, and the composer needs
    // the queue. A decoder gets a face and no queue, a composer a queue and no face.
    requestDecoder_ = Panelkit_createPanelkitCtrlIntfImpl(nullptr, modelFace_.get(), kPrefix);
    requestQueue_ = std::make_shared<ShellConnection>(loop, label_, requestDecoder_.get());
    // Captures the plain pointer: a shared one, kept in the queue's own route, would keep the
    // queue alive for good.
    requestQueue_->setRoute([queue = requestQueue_.get()](const std::string& line) {
        reportFailed(queue->deliver(line));
    });
    requestComposer_ = Panelkit_createPanelkitCtrlIntfImpl(requestQueue_.get(), nullptr, kPrefix);

    eventDecoder_ = Panelkit_createPanelkitCtrlIntfImpl(nullptr, peerFace_.get(), kPrefix);
    eventQueue_ = std::make_shared<ShellConnection>(loop, label_ + " events", eventDecoder_.get());
    eventQueue_->setRoute([this](const std::string& line) {
        // Tested at delivery, not when the event is composed, because the peer can leave while the
        // line waits. Only the command word is logged, not the arguments.
        if (!isConnected()) {
            LOG4CPLUS_DEBUG(hostLogger<"Widgets">(), label_ << ": not connected, "
                                                            << net::commandWordForLog(line)
                                                            << " dropped");
            return;
        }
        reportFailed(eventQueue_->deliver(line));
    });
    eventComposer_ = Panelkit_createPanelkitCtrlIntfImpl(eventQueue_.get(), nullptr, kPrefix);
}

// Windows and subscriptions hold a bare pointer to this client. They are cleared here while the
// members still exist, so that the model does not call a destroyed endpoint.
WidgetEndpoint::~WidgetEndpoint() { model_.forgetClient(this); }

PanelkitCtrlIntf* WidgetEndpoint::getDelegate() { return requestComposer_.get(); }

// The base goes first, so events still queued find the endpoint unconnected and are dropped.
// Subscriptions and window ownership do not come back with a new connection; the client has to set
// them up again.
void WidgetEndpoint::disconnect() {
    HostEndpointT<PanelkitCtrlIntf>::disconnect();
    model_.forgetClient(this);
}

} // namespace kx::host
