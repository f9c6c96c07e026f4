// The host's helper service for ScreenDeck pads: builds each pad window in the
// widget service and wires each pad's video box endpoint to its pin.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "ScreenDeck/ScreenDeck.h"
#include "Switchyard/CmdService.h"
#include "shell/HostEndpoint.h"
#include "shell/Shell.h"

namespace kx::host {

// Where the helper finds the services it works with, by name.
struct HelperTargets {
    std::string screenDeck = "sd";        // the module service whose pads it serves
    EndpointRef widgets{"widgets", "Pk"}; // the widget endpoint that module is connected to
    std::string sockets = "sockets";      // the socket service that owns the pins
};

// Lives on the loop's thread; every endpoint name is a helper endpoint. The
// services it names are looked up at each command, so they may be made after
// it; a missing one is logged at ERROR and the command has no effect.
class HelperService final : public CmdService {
public:
    HelperService(Shell& shell, HelperTargets targets);
    ~HelperService() override;

    ServiceEndpoint* createEndpoint(const char* name) override;

private:
    class Face;
    using Endpoint = HostEndpointT<SdHelperIntf>;

    std::unique_ptr<Face> face_;
    std::map<std::string, std::unique_ptr<Endpoint>, std::less<>> endpoints_;
};

} // namespace kx::host
