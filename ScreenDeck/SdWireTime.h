// Date-time texts turned into the seconds a video box command carries.
#pragma once

#include <cstdint>
#include <string>

namespace kx {

class Uzone;

// Reads text ("YYYY-MM-DD HH:MM:SS") as a time of the zone and gives it as
// the wire's unsigned 32-bit seconds since 1970-01-01 00:00:00 UTC. A text
// the zone cannot read gives 0; a time before 1970 or after
// 2106-02-07 06:28:15 UTC gives the nearest time the wire carries. Either
// way a WARN line, starting with context, names the text, so a station never
// gets a wrapped value without a word.
uint32_t readWireSeconds(Uzone& zone, const char* text, const std::string& context);

} // namespace kx
