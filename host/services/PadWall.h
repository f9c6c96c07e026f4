// What a pad page shows of its station's wall: per position the label of
// what it holds, its play mode and its stream state, the running tour, and
// how the station's watch stands. Read from the station's state document,
// of which no login and no address reaches the page.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "services/StationWatch.h"

namespace kx::host {

// {"station": <StationWatchState::state>, "reason", "set", "layout", "tour",
//  "tourStep", "positions": {"D1": {"label", "play", "stream"}, ...}}. The
// pattern set is the one the pad subscribed to (cookie "<pad>.LayoutChange"),
// else the station's only one. A position's label is its record's, else that
// of the catalogue channel with the same address and source number.
// The pad's name as the report has its texts: converted for pages.
nlohmann::json padWallOf(const StationWatchState& watch, std::string_view pad);

} // namespace kx::host
