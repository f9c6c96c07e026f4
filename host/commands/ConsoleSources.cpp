/*
 * Looks up each configured service by name and hands the sources to those that are web consoles.
 * The control input's callback holds them by reference, so they must live as long as it can be
 * called.
 */
#include "commands/ConsoleSources.h"

#include "control/ControlInput.h"
#include "web/WebWidgetService.h"

namespace kx::host {

void offerDragSources(HostRuntime& runtime, const HostConfig& config, ChannelDragSources& sources) {
    bool offered = false; // without a console nobody drags: nothing to learn
    for (const auto& service : config.services)
        if (auto* web = runtime.shell().findServiceAs<WebWidgetService>(service.name)) {
            web->console().setDragSources(&sources);
            offered = true;
        }
    if (ControlInput* control = runtime.control(); control != nullptr && offered)
        control->onApplied([&sources](std::string_view line) { sources.learn(line); });
}

} // namespace kx::host
