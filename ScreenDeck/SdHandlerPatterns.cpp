// Layout patterns: the pattern list, applying one and the layout buttons.
#include "ScreenDeck/SdHandler.h"

namespace kx {

void SdHandler::addPattern(const char*, const char*, const char*, const char*, int,
                           const char* const*) {}
void SdHandler::selectPatternAt(unsigned) {}
void SdHandler::applyPattern(VidframeProtocol*, const char*) {}
void SdHandler::handleLayoutButton(const char*) {}
void SdHandler::getXYFromPatternType(const char*, int*, int*) {}
void SdHandler::handleLayoutChangeEvent(int, const char*) {}

} // namespace kx
