// What `run` and `demo` share in wiring the drag sources: every web console
// of the runtime offers them, and where one does, they learn the channels of
// every line the control input applied.
#pragma once

#include "demo/ChannelDragSources.h"
#include "runtime/HostRuntime.h"

namespace kx::host {

// The sources outlive the runtime's loop turns (they are made before it).
void offerDragSources(HostRuntime& runtime, const HostConfig& config, ChannelDragSources& sources);

} // namespace kx::host
