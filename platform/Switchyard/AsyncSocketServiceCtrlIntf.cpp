// The bare asynchronous socket service's control protocol: it decodes nothing,
// and its default operations forward to getDelegate(), which it does not have.
#include "Switchyard/AsyncSocketServiceCtrlIntf.h"

#include "Switchyard/SwitchyardAssertionException.h"

namespace kx {

// The bare interface decodes nothing; a proxy overrides this.
bool AsyncSocketServiceCtrlIntf::handleCmd(CmdParser*) { return false; }

AsyncSocketServiceCtrlIntf* AsyncSocketServiceCtrlIntf::getDelegate() {
    throw CmdProtocolAssertionException("0", "AsyncSocketServiceCtrlIntf", __LINE__);
}

} // namespace kx
