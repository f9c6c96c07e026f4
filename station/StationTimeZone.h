// The station's time zone, for a wall that shows recorded times as the
// station's local date and time and names the zone.
#pragma once

#include <string>

namespace kx::station {

struct TimeZoneInfo {
    std::string name;         // e.g. "Europe/Berlin"; the zone's abbreviation when no name is known
    int offset = 0;           // seconds east of UTC at the time asked
    std::string abbreviation; // e.g. "CET"
};

// The zone the station's local time is in (TZ, else /etc/localtime), at unix seconds when.
TimeZoneInfo stationTimeZone(double when);

} // namespace kx::station
