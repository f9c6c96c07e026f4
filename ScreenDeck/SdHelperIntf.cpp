// The bare helper protocol: its default commands forward to getDelegate(),
// which it does not have (assertion "0").
#include "ScreenDeck/ScreenDeck.h"

#include "ScreenDeck/SdAssert.h"

namespace kx {

SdHelperIntf* SdHelperIntf::getDelegate() { SD_ASSERT_FAIL(0); }

} // namespace kx
