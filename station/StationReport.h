// The station's whole state as JSON, for tests and the station's web view.
// Passwords of video sources are shown as "***".
#pragma once

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

#include "station/StationState.h"

namespace kx::station {

// {
//   "pads": <pads connected>,
//   "patternSets": {<set>: {"layoutType", "runningTour",
//                           "positions": {<Dn>: {"source" (null or a record),
//                                                "playMode", "lastSeek" (null or
//                                                {"seconds","milliseconds","mode",
//                                                 "text1","text2","text3"})}},
//                           "subscriptions": [{"pad", "cookie"}]}},
//   "channels": {<sourceId>: record}, "patterns": {<name>: {"patternType",
//   "options", "channels"}}, "tours": {<name>: {"param1", "param2", "items"}},
//   "patternTypeConfig": {<type>: {<setting>: value}}, "config": {<key>: value}
// }
// A record: {"sourceId", "address", "livePort", "playbackPort", "cmdPort",
// "userName", "password", "label", "sourceNo", "streamQuality", "transport",
// "streamOptions"}.
nlohmann::json stationReport(const StationState& state, size_t padCount);

// The report as one line of ASCII JSON. Texts are kept as the pads sent them
// and need not be UTF-8; bytes that are not become U+FFFD instead of failing.
std::string reportLine(const nlohmann::json& report);

} // namespace kx::station
