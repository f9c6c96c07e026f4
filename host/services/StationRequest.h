// What the host's own links to a station (the pad page's wall view, its
// media) share: the request that opens one, and when two pins point at the
// same station.
#pragma once

#include <string>
#include <string_view>

#include "Switchyard/CmdHost.h"

namespace kx::host {

// "@<word>" with the station's token when it has one, as the station's pad
// port takes a request (station/StateRequests.h).
std::string stationRequestLine(const char* word, const std::string& token);

// Why a station answered a link line (@ok, @error, ...) where it should
// have sent its data: its own reason for an @error, fit for a log line.
std::string stationRefusal(std::string_view line);

// The same station, reached with the same token.
bool sameStation(const CmdHost& a, const CmdHost& b);

} // namespace kx::host
