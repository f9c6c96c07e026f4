// Control endpoints of the socket service and the bridges between pins and endpoints.
#include "services/SocketService.h"

#include "Switchyard/CmdHandler.h"
#include "net/HostPort.h"
#include "net/OutboundPin.h"
#include "net/PinSink.h"
#include "services/PadWall.h"
#include "services/StationMedia.h"
#include "services/StationWatch.h"
#include "shell/HostLog.h"

namespace kx::host {

// Carries a pin's news to the shell connection of the endpoint wired to it.
class PinBridge final : public net::PinSink {
public:
    // Ties outbound pins to shell connections and lets a pad's pages follow the station its pin
    // points at. wirePin makes the connection and a PinBridge: lines from the shell go straight to
    // the pin, while the bridge carries the pin's lines and link events back. A station watch and
    // a media relay can then be added to the bridge. Address changes arrive through PointingFace,
    // which first passes the call to the sockets and then tells the bridge, so that watch and
    // relay move with the pin.
    PinBridge(net::OutboundPin& pin, std::weak_ptr<ShellConnection> connection, LinkMetrics& link,
              std::string pad)
        : pin_(pin), connection_(std::move(connection)), link_(link), pad_(std::move(pad)) {}

    const net::OutboundPin& pin() const { return pin_; }

    // Replaces any earlier watch; an empty listener just ends it. The old watch goes first, so its
    // listener gets no more reports. The pad's name is converted to page text once, here.
    void watchStation(boost::asio::io_context& io, SocketService::WallListener wall,
                      std::shared_ptr<const net::PeerTrust> trust, const web::PageText& text) {
        watch_.reset();
        if (!wall)
            return;
        StationWatch::Options options;
        options.trust = std::move(trust);
        watch_ = std::make_unique<StationWatch>(
            io,
            [wall = std::move(wall), pad = text.toPage(pad_)](const StationWatchState& state) {
                wall(padWallOf(state, pad));
            },
            std::move(options));
        // Starts the new watch at the pin's present address instead of waiting for the next
        // change.
        pointed();
    }
    // Brings watch and relay to the address the pin has now. It is called after a change and also
    // when a watch is new, so the relay may be told an address it already has; the switched
    // callback runs only when follow() returns true.
    void pointed() {
        if (watch_)
            watch_->follow(pin_.address());
        if (media_ && media_->follow(pin_.address()) && mediaSwitched_)
            mediaSwitched_();
    }

    // Replaces the relay and its switched callback together. An empty media listener leaves the
    // pin without a relay.
    void relayMedia(boost::asio::io_context& io, SocketService::MediaListeners listeners,
                    std::shared_ptr<const net::PeerTrust> trust) {
        media_.reset();
        mediaSwitched_ = std::move(listeners.switched);
        if (!listeners.media)
            return;
        StationMedia::Options options;
        options.trust = std::move(trust);
        media_ = std::make_unique<StationMedia>(io, std::move(listeners.media), std::move(options));
        // The result is dropped on purpose: a new relay has no earlier station whose media the
        // pages would have to forget.
        static_cast<void>(media_->follow(pin_.address()));
    }
    // Without a relay the request is dropped.
    void showMedia(StationMedia::Shown shown) {
        if (media_)
            media_->show(std::move(shown));
    }

    // The link is counted even when the shell connection is gone. lock() keeps a living connection
    // in place for the length of the call.
    void onConnected() override {
        link_.linked();
        if (auto c = connection_.lock())
            c->raiseEvent(kCmdEventConnected);
    }
    // Hands the pin's own loss count to the metrics before the event is raised.
    void onDisconnected() override {
        link_.unlinked(pin_.linkLosses());
        if (auto c = connection_.lock())
            c->raiseEvent(kCmdEventDisconnected);
    }
    void onLine(std::string_view line) override {
        auto c = connection_.lock();
        // With the connection gone there is nobody to deliver to; the line is dropped and the link
        // stays up.
        if (!c)
            return;
        const DeliveryResult result = c->deliver(line);
        if (result.ok)
            return;
        // The pin logs the ERROR, closes the link (kind 2 follows) and
        // reconnects after its retry delay.
        pin_.fail(result.error);
    }

private:
    net::OutboundPin& pin_; // not owned; the socket service outlives its bridges' use
    std::weak_ptr<ShellConnection> connection_;
    LinkMetrics& link_; // not owned; the host's metrics outlive every service
    const std::string pad_;
    std::unique_ptr<StationWatch> watch_; // while a page may show the station
    std::unique_ptr<StationMedia> media_; // while a page may show its video
    std::function<void()> mediaSwitched_;
};

// The control endpoints' face of the sockets: each call goes to them, and a
// pointed pin's watch follows it to its new station.
class SocketService::PointingFace final : public AsyncSocketServiceCtrlIntf {
public:
    explicit PointingFace(SocketService& service) : service_(service) {}

    void SetOutboundAddr(const CmdHost& host) override {
        // The address has to be set first: pointed() reads it back from the pin, and in the other
        // order would follow the old station.
        service_.sockets_.SetOutboundAddr(host);
        service_.pointed(host.pinName);
    }
    void BindInboundEndpoint(const char* pinName, const char* endpointName) override {
        service_.sockets_.BindInboundEndpoint(pinName, endpointName);
    }
    void EnableListenPort(int port, int enable) override {
        service_.sockets_.EnableListenPort(port, enable);
    }
    void CreateAsyncSocketServer(int port, int backlog, int flags) override {
        service_.sockets_.CreateAsyncSocketServer(port, backlog, flags);
    }
    void SetParameter(const char* name, int value) override {
        service_.sockets_.SetParameter(name, value);
    }

private:
    SocketService& service_; // not owned; owns this
};

// Members are initialised in the order of their declaration, and options is moved into sockets_,
// so trust_ has to stay declared ahead of sockets_. The face and the scrape hook both refer back
// to this object.
SocketService::SocketService(Shell& shell, std::string name, net::PinOptions options)
    : shell_(shell), name_(std::move(name)), trust_(options.trust),
      sockets_(shell.loop(), std::move(options)), face_(std::make_unique<PointingFace>(*this)),
      scrapeHook_(shell.metrics().program().registry().onScrape([this] { countPins(); })) {}

SocketService::~SocketService() = default;

// One endpoint per name, made on first request and owned by this service. All of them share the
// one face.
ServiceEndpoint* SocketService::createEndpoint(const char* name) {
    auto found = endpoints_.find(name);
    if (found != endpoints_.end())
        return found->second.get();
    auto endpoint = std::make_unique<ControlEndpoint>(
        face_.get(), &Switchyard_createAsyncSocketServiceCtrlIntfImpl, "as:");
    return endpoints_.emplace(name, std::move(endpoint)).first->second.get();
}

// Runs at each metrics scrape and covers the wired pins, as it walks the bridges. A pin without an
// address is counted under an empty one.
void SocketService::countPins() {
    HostMetrics& metrics = shell_.metrics();
    for (const auto& [name, bridge] : bridges_) {
        const net::OutboundPin& pin = bridge->pin();
        const auto& address = pin.address();
        metrics.addPin(
            address ? net::formatHostPort({address->host, static_cast<uint16_t>(address->port)})
                    : std::string(),
            net::pinStateName(pin.state()));
        metrics.addQueuedOutput(OutputPeer::Pin, pin.bufferedOutput());
    }
}

// Connects the shell side first: if that throws, the pin and its present bridge are left as they
// were. The line callback finds the pin by name at each send.
void SocketService::wirePin(const std::string& pinName, const EndpointRef& endpoint,
                            const std::string& pad) {
    auto connection =
        shell_.connectToRoute(endpoint, name_, [this, pinName](const std::string& line) {
            sockets_.send(pinName, line);
        });
    net::OutboundPin& pin = sockets_.pin(pinName);
    auto bridge =
        std::make_unique<PinBridge>(pin, std::move(connection), shell_.metrics().link(pad), pad);
    // The sockets get the new bridge before the map takes it, because the assignment destroys any
    // earlier bridge of this pin, along with its watch and relay. In the other order the pin would
    // for a moment hold a sink that is gone.
    sockets_.wire(pinName, bridge.get());
    bridges_[pinName] = std::move(bridge);
    LOG4CPLUS_INFO(hostLogger<"Sockets">(), "pin " << pinName << " wired to " << endpoint.text());
}

// Has no effect on a pin that was not wired, so wirePin has to come first. A later wirePin for the
// same pin drops the watch.
void SocketService::watchStation(const std::string& pinName, WallListener wall) {
    const auto found = bridges_.find(pinName);
    if (found != bridges_.end())
        found->second->watchStation(shell_.loop(), std::move(wall), trust_, text_);
}

// Same rule as for the watch: the relay lives in the bridge and goes with it.
void SocketService::relayMedia(const std::string& pinName, MediaListeners listeners) {
    const auto found = bridges_.find(pinName);
    if (found != bridges_.end())
        found->second->relayMedia(shell_.loop(), std::move(listeners), trust_);
}

// Takes the set by value and moves it on to the relay.
void SocketService::showMedia(const std::string& pinName,
                              std::set<std::pair<std::string, std::string>> shown) {
    const auto found = bridges_.find(pinName);
    if (found != bridges_.end())
        found->second->showMedia(std::move(shown));
}

// A pin may be pointed before it is wired. Nothing is lost then, since a watch or relay added
// later starts from the address the pin has.
void SocketService::pointed(const std::string& pinName) {
    const auto found = bridges_.find(pinName);
    if (found != bridges_.end())
        found->second->pointed();
}

} // namespace kx::host
