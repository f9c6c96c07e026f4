// Makers of the host's own service classes.
#include "services/HostServices.h"

#include <algorithm>

#include "services/HelperService.h"
#include "services/SocketService.h"
#include "shell/Shell.h"
#include "widgets/HeadlessWidgetService.h"

namespace kx::host {
namespace {

// Registers with the shell the makers of the host's own service classes. Each maker refuses
// options it does not know before it builds anything, so a misspelt key fails the creation instead
// of being passed over. Options left out of a helper's section keep the defaults in HelperTargets.
std::string option(const ServiceOptions& options, std::string_view key, std::string fallback) {
    auto it = options.find(key);
    if (it == options.end())
        return fallback;
    return it->second;
}

// An empty list of known keys means that the service takes no options. With "screendeck",
// "widgets" and "sockets" known, a key "socket" throws.
void refuseUnknown(const std::string& service, const ServiceOptions& options,
                   std::initializer_list<std::string_view> known) {
    for (const auto& [key, value] : options)
        if (std::find(known.begin(), known.end(), key) == known.end())
            // NOLINTNEXTLINE(performance-inefficient-string-concatenation): once, to throw
            throw ShellError("service " + service + ": unknown option " + key);
}

} // namespace

void registerHostServices(Shell& shell, std::shared_ptr<const net::PeerTrust> trust) {
    shell.addBuiltinClass("HeadlessWidgets",
                          [](Shell& s, const std::string& name, const ServiceOptions& options) {
                              refuseUnknown(name, options, {});
                              return std::make_unique<HeadlessWidgetService>(s, name);
                          });
    shell.addBuiltinClass("SdHelper", [](Shell& s, const std::string& name,
                                         const ServiceOptions& options) {
        refuseUnknown(name, options, {"screendeck", "widgets", "sockets"});
        HelperTargets targets;
        targets.screenDeck = option(options, "screendeck", targets.screenDeck);
        // The default is written out as text and parsed back, so a given value and the default
        // take the same path.
        targets.widgets = EndpointRef::parse(option(options, "widgets", targets.widgets.text()));
        targets.sockets = option(options, "sockets", targets.sockets);
        return std::make_unique<HelperService>(s, std::move(targets));
    });
    // The maker owns a share of the trust, which keeps it alive after the caller has let go of it.
    // It may be null.
    shell.addBuiltinClass("AsyncSocket",
                          [trust = std::move(trust)](Shell& s, const std::string& name,
                                                     const ServiceOptions& options) {
                              refuseUnknown(name, options, {});
                              net::PinOptions pins;
                              // Copied, not moved, because the maker can run again for another
                              // socket service.
                              pins.trust = trust;
                              return std::make_unique<SocketService>(s, name, std::move(pins));
                          });
}

} // namespace kx::host
