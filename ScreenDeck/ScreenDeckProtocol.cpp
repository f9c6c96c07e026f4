// The bare module's command protocol: its default commands forward to
// getDelegate(), which it does not have, so an object that neither supplies a
// delegate nor overrides a command ends in assertion "0".
#include "ScreenDeck/ScreenDeck.h"

#include "ScreenDeck/SdAssert.h"

namespace kx {

bool ScreenDeckProtocol::handleCmd(CmdParser*) { SD_ASSERT_FAIL(0); }

ScreenDeckProtocol* ScreenDeckProtocol::getDelegate() { SD_ASSERT_FAIL(0); }

} // namespace kx
