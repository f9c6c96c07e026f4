// The records a drag source of the host delivers when an operator drops a
// camera or an alarm on a display window, built from named fields in the
// layouts of Panelkit/DropRecord.h.
#pragma once

#include <map>
#include <string>

#include "Panelkit/DropRecord.h"

namespace kx::host {

// Fields by the names of the layout's slots (sourceNo, address, deviceType,
// eventTime, cmdPort, livePort, playbackPort, userName, password); a value is
// UTF-8 text or a decimal integer. Missing fields are zero or empty; a text
// longer than its slot is cut at the slot. Throws std::invalid_argument for a
// field the kind does not have or an integer that does not read.
std::string buildDropPayload(DropKind kind, const std::map<std::string, std::string>& fields);

} // namespace kx::host
