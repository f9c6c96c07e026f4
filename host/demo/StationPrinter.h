// What a monitor station shows, as text: per pattern set the layout type and
// the running tour, and per position the source with its play mode and last
// seek. Passwords are never printed.
#pragma once

#include <ostream>
#include <string>

#include "station/StationState.h"

namespace kx::host {

void printStationState(std::ostream& out, const std::string& title,
                       const station::StationState& state);

} // namespace kx::host
