// The asynchronous socket service as a service of the shell: its control
// endpoints speak "as:", and the shell wires module endpoints to its pins.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "Switchyard/CmdService.h"
#include "net/AsyncSocketService.h"
#include "shell/HostEndpoint.h"
#include "shell/Shell.h"
#include "webserver/PageText.h"

namespace kx::host {

class PinBridge;

// Lives on the loop's thread. Every endpoint name is a control endpoint.
class SocketService final : public CmdService {
public:
    SocketService(Shell& shell, std::string name, net::PinOptions options = {});
    ~SocketService() override;

    ServiceEndpoint* createEndpoint(const char* name) override;

    // Connects the endpoint through the shell to the pin: what the endpoint
    // sends goes out on the pin, the pin's lines come in to the endpoint, and
    // the pin's link opening and closing reach it as events of kind 1 and 2.
    // A line from the station that the endpoint refuses drops the link with an
    // ERROR line; the pin then reconnects. The link counts in the host's
    // metrics as pad's. Throws ShellError as Shell does.
    void wirePin(const std::string& pinName, const EndpointRef& endpoint, const std::string& pad);

    // Follows the station the wired pin points at, now and after each
    // re-point, through the station's state feed: wall gets the pad's view
    // of it (see padWallOf) at once and after each change. Only for a pin
    // wired before; empty stops it.
    using WallListener = std::function<void(const nlohmann::json& wall)>;
    void watchStation(const std::string& pinName, WallListener wall);

    // Relays the media of the station the wired pin points at, for the
    // positions last shown (see StationMedia): media gets each message, and
    // switched is called when the pin points elsewhere (what came of the old
    // station is void). Only for a pin wired before; empty media stops it.
    struct MediaListeners {
        std::function<void(std::string_view message)> media;
        std::function<void()> switched;
    };
    void relayMedia(const std::string& pinName, MediaListeners listeners);
    // (set, position) pairs the pad's pages show now.
    void showMedia(const std::string& pinName, std::set<std::pair<std::string, std::string>> shown);

private:
    class PointingFace;
    // Adds the wired pins to the host's pin and output gauges.
    void countPins();
    // The pin was pointed: its watch follows.
    void pointed(const std::string& pinName);

    using ControlEndpoint = HostEndpointT<AsyncSocketServiceCtrlIntf>;

    Shell& shell_; // not owned; outlives this
    std::string name_;
    std::shared_ptr<const net::PeerTrust> trust_; // the pins', for their station watches too
    // The pads' names as the stations' reports have them, for the watches.
    web::PageText text_;
    // Declared before the pins' owner: the pins go first and never call a
    // bridge during their destruction.
    std::map<std::string, std::unique_ptr<PinBridge>, std::less<>> bridges_;
    net::AsyncSocketService sockets_;
    std::unique_ptr<PointingFace> face_; // what the control endpoints call
    std::map<std::string, std::unique_ptr<ControlEndpoint>, std::less<>> endpoints_;
    Subscription scrapeHook_; // reads the bridges' pins
};

} // namespace kx::host
