// The default event handling of a protocol interface.
#include "Switchyard/CmdHandler.h"

namespace kx {

bool CmdHandler::handleEvent(ICmdEvent*) { return false; }

} // namespace kx
