// Default bodies of the helper protocol: every command forwards to
// getDelegate(), which the bare interface does not have (assertion "0").
#include "ScreenDeck/ScreenDeck.h"

#include "ScreenDeck/SdAssert.h"

namespace kx {

SdHelperIntf* SdHelperIntf::getDelegate() { SD_ASSERT_FAIL(0); }

void SdHelperIntf::Helper_InitializeSdGui(const char* name, const char* options, const char* text1,
                                          const char* text2, int x, int y, int width, int height,
                                          const char* hostData) {
    getDelegate()->Helper_InitializeSdGui(name, options, text1, text2, x, y, width, height,
                                          hostData);
}

void SdHelperIntf::Helper_SetupVidframeConnection(const char* name, const char* pinName,
                                                  const char* endpointName) {
    getDelegate()->Helper_SetupVidframeConnection(name, pinName, endpointName);
}

void SdHelperIntf::Helper_InitializeSdDropTarget(const char* window, const char* text) {
    getDelegate()->Helper_InitializeSdDropTarget(window, text);
}

} // namespace kx
