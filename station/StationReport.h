// The station's whole state as JSON, for tools (the @state request) and the
// station's wall page. Passwords of video sources are never in it; for a page
// no login field is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "station/StationState.h"

namespace kx::station {

// A pad past the handshake.
struct LinkedPad {
    uint64_t id;         // the "pad" of its subscriptions
    std::string peer;    // "host:port"
    double linkedAt = 0; // unix seconds of its @ok
    // Its commands the station applied and those it did not, as the
    // station's metrics count them for all pads.
    uint64_t applied = 0;
    uint64_t rejected = 0;
    std::string name; // the pad's name as its @open gave it; empty if none
};

// What a record shows of its login: for tools the user name and "***" for a
// password that is set; for a page neither field at all.
enum class LoginFields { Masked, Omitted };

// {
//   "timeZone": {"name", "abbreviation", "offset" (seconds east of UTC, at now)},
//   "pads": <pads linked>,
//   "linkedPads": [{"pad", "name", "peer", "linkedAt", "applied", "rejected"}],
//   "patternSets": {<set>: {"layoutType", "grid" ({"x", "y"}, or null for a
//                           type without one), "runningTour",
//                           "tour" (null, or {"step" (1-based), "steps", "round",
//                                   "rounds", "dwell", "nextAt"}), "tourNote",
//                           "positions": {<Dn>: {"source" (null or a record),
//                                                "label" (the record's, else the
//                                                catalogue channel's at its address
//                                                and source number),
//                                                "playMode", "lastSeek" (null or
//                                                {"seconds","milliseconds","mode",
//                                                 "text1","text2","text3"}),
//                                                "play": {"mode" (live, recorded
//                                                or paused), "rate" (0 paused),
//                                                "time" (unix seconds of the picture
//                                                shown at "since"; recorded video
//                                                advances at rate from there, never
//                                                past now; both null when live)}}},
//                           "subscriptions": [{"pad", "cookie"}]}},
//   "channels": {<sourceId>: record}, "patterns": {<name>: {"patternType",
//   "options", "channels"}}, "tours": {<name>: {"param1", "param2", "items"}},
//   "patternTypeConfig": {<type>: {<setting>: value}}, "config": {<key>: value}
// }
// A record: {"sourceId", "address", "livePort", "playbackPort", "cmdPort",
// "userName", "password", "label", "sourceNo", "streamQuality", "transport",
// "streamOptions"}, without "userName" and "password" when logins are omitted.
// now: unix seconds, for the zone's offset.
nlohmann::json stationReport(const StationState& state, const std::vector<LinkedPad>& pads,
                             LoginFields logins, double now);

// The report as one line of ASCII JSON. Texts are kept as the pads sent them
// and need not be UTF-8; bytes that are not become U+FFFD instead of failing.
std::string reportLine(const nlohmann::json& report);

} // namespace kx::station
