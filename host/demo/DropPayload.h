// The binary records a drag source of the host delivers when an operator drops
// a camera or an alarm on a display window, built from named fields.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kx::host {

enum class DropKind { Camera, CameraEx, Alarm, AlarmEx };

// "CamDataDrop", "CamDataExDrop", "AlarmDataDrop", "AlarmDataExDrop".
const char* dropKindName(DropKind kind);

// Fields by name: sourceNo, address, deviceType (cameras), eventTime (alarms,
// "YYYY-MM-DD HH:MM:SS" in UTC), and for the Ex kinds cmdPort, livePort,
// playbackPort, userName, password. Missing fields are zero or empty; a text
// longer than its slot is cut at the slot. Throws std::invalid_argument for a
// field the kind does not have or an integer that does not read.
std::string buildDropPayload(DropKind kind, const std::map<std::string, std::string>& fields);

} // namespace kx::host
