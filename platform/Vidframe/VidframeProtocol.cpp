// The bare video box's protocol: it decodes nothing, and its default
// operations, those of its CCTVStateIntf side included, forward to
// getDelegate(), which it does not have.
#include "Vidframe/VidframeProtocol.h"

#include "Switchyard/SwitchyardAssertionException.h"

namespace kx {

// The bare interface decodes nothing; a proxy overrides this.
bool VidframeProtocol::handleCmd(CmdParser*) { return false; }

VidframeProtocol* VidframeProtocol::getDelegate() {
    throw CmdProtocolAssertionException("0", "VidframeProtocol", __LINE__);
}

} // namespace kx
