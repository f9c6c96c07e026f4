// A host configuration written back as TOML: every key that is set, with
// the value in effect (limits at their defaults included, paths as
// resolved), so that what a host would run with can be read whole. Secrets
// are never written.
#pragma once

#include <string>

#include "runtime/HostConfig.h"

namespace kx::host {

// Reads back with parseHostConfig to the same configuration, except for the
// control port's and the console's tokens, which it leaves out (a comment
// says whether one is set).
std::string hostConfigToml(const HostConfig& config);

} // namespace kx::host
