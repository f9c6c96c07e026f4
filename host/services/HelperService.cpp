// The three helper commands.
#include "services/HelperService.h"

#include "services/SocketService.h"
#include "shell/HostLog.h"
#include "web/WebWidgetService.h"
#include "widgets/PadWindowHost.h"
#include "widgets/PadWindowLayout.h"

namespace kx::host {
namespace {

// Carries out the commands that reach a helper endpoint: build a pad's window, let it take drops,
// and wire its video box endpoint to a socket pin. One Face does the work for all endpoints that
// createEndpoint hands out. Services are found by name at each command. Wiring a pad also joins
// the socket service and the web pages in both directions, through callbacks that look their
// service up again at each use and so keep no pointer that could dangle.
log4cplus::Logger& helperLog() { return hostLogger<"Helper">(); }

} // namespace

class HelperService::Face final : public SdHelperIntf {
public:
    Face(Shell& shell, HelperTargets targets) : shell_(shell), targets_(std::move(targets)) {}

    bool handleCmd(CmdParser*) override { return false; }

    void Helper_InitializeSdGui(const char* name, const char* options, const char*, const char*,
                                int x, int y, int width, int height, const char*) override {
        PadWindowHost* widgets = widgetHost();
        // widgetHost() has already logged the missing service.
        if (widgets == nullptr)
            return;
        const WindowPlan plan = buildPadWindow({name, options, {x, y, width, height}});
        if (widgets->createWindow(plan, targets_.widgets.endpoint))
            LOG4CPLUS_INFO(helperLog(), "pad window " << name << " built");
    }

    void Helper_InitializeSdDropTarget(const char* window, const char*) override {
        PadWindowHost* widgets = widgetHost();
        if (widgets != nullptr && !widgets->addDropTarget(window))
            LOG4CPLUS_WARN(helperLog(), "no window " << window << " to take drops");
    }

    // Wires first and adds the page callbacks afterwards, because SocketService ignores a watch or
    // a relay for a pin that has no bridge yet. Each early return therefore leaves the pin without
    // new callbacks.
    void Helper_SetupVidframeConnection(const char* name, const char* pinName,
                                        const char* endpointName) override {
        auto* sockets = shell_.findServiceAs<SocketService>(targets_.sockets);
        if (sockets == nullptr) {
            LOG4CPLUS_ERROR(helperLog(),
                            "pad " << name << ": no socket service " << targets_.sockets);
            return;
        }
        const EndpointRef endpoint{targets_.screenDeck, endpointName};
        // A pad made again under the same name keeps the connection it has.
        if (shell_.isConnected(endpoint)) {
            LOG4CPLUS_DEBUG(helperLog(), endpoint.text() << " is connected already");
            return;
        }
        // A ShellError ends this one command: it is logged and does not leave the handler. Other
        // exceptions pass through.
        try {
            sockets->wirePin(pinName, endpoint, name);
        } catch (const ShellError& e) {
            LOG4CPLUS_ERROR(helperLog(), "pad " << name << ": " << e.what());
            return;
        }
        // Pages show the pad's wall; a host without them watches no station.
        if (shell_.findServiceAs<WebWidgetService>(targets_.widgets.service) != nullptr)
            sockets->watchStation(pinName, [&shell = shell_, service = targets_.widgets.service,
                                            pad = std::string(name)](const nlohmann::json& wall) {
                // Looked up at each report: the widget service may go first.
                if (auto* web = shell.findServiceAs<WebWidgetService>(service))
                    web->console().showWall(pad, wall);
            });
        // Called even without web pages; relayMedia makes that check itself.
        relayMedia(*sockets, pinName, name);
    }

private:
    // The pad's pages play what its station plays: what they show goes to
    // the relay, the relay's media to them.
    void relayMedia(SocketService& sockets, const std::string& pinName, const std::string& pad) {
        // Checked once up front so that a host without web pages sets up no relay at all. The
        // pointer is used within this call and is not captured.
        auto* web = shell_.findServiceAs<WebWidgetService>(targets_.widgets.service);
        if (web == nullptr)
            return;
        // Captures the shell by reference and the service name by value, since the callbacks run
        // long after this method has returned. The pointer it gives is meant for the current call
        // and must not be kept.
        const auto console = [&shell = shell_, service = targets_.widgets.service]() {
            // Looked up at each use: the widget service may go first.
            auto* found = shell.findServiceAs<WebWidgetService>(service);
            return found != nullptr ? &found->console() : nullptr;
        };
        // From station to pages: media is handed on under the pad's name. switched runs when the
        // pin has moved to another station, and has the pages forget what they hold for this pad.
        sockets.relayMedia(pinName, {.media =
                                         [console, pad](std::string_view message) {
                                             if (PadConsole* pages = console())
                                                 pages->media().deliver(pad, message);
                                         },
                                     .switched =
                                         [console, pad] {
                                             if (PadConsole* pages = console())
                                                 pages->media().forget(pad);
                                         }});
        // From pages to station. Inside this lambda sockets is the service's name, not the
        // reference parameter, so the socket service is found afresh each time and may be gone by
        // then.
        web->console().media().onShown(pad, [&shell = shell_, sockets = targets_.sockets,
                                             pinName](const PadMedia::Shown& shown) {
            if (auto* found = shell.findServiceAs<SocketService>(sockets))
                found->showMedia(pinName, shown);
        });
    }

    // Returns null after logging, so callers need no message of their own. Web and headless widget
    // services both fit where they implement PadWindowHost.
    PadWindowHost* widgetHost() {
        auto* host = shell_.findServiceAs<PadWindowHost>(targets_.widgets.service);
        if (host == nullptr)
            LOG4CPLUS_ERROR(helperLog(), "no widget service " << targets_.widgets.service);
        return host;
    }

    Shell& shell_; // not owned
    HelperTargets targets_;
};

// The endpoints get a raw pointer to this Face. face_ is declared before endpoints_, so the
// endpoints are destroyed first.
HelperService::HelperService(Shell& shell, HelperTargets targets)
    : face_(std::make_unique<Face>(shell, std::move(targets))) {}

// Defined here because the header knows Face as a declaration alone, and unique_ptr needs the full
// type to delete it.
HelperService::~HelperService() = default;

// Asking again for a name returns the endpoint made the first time. The service keeps ownership,
// so the pointer is good for as long as the service lives.
ServiceEndpoint* HelperService::createEndpoint(const char* name) {
    auto found = endpoints_.find(name);
    if (found != endpoints_.end())
        return found->second.get();
    auto endpoint =
        std::make_unique<Endpoint>(face_.get(), &ScreenDeck_createSdHelperIntfImpl, "sdh:");
    return endpoints_.emplace(name, std::move(endpoint)).first->second.get();
}

} // namespace kx::host
