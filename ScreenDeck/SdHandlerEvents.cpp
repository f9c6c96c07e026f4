// Widget events of a pad: play modes, folding and the display-settings dialog.
#include "ScreenDeck/SdHandler.h"

namespace kx {

void SdHandler::handlePanelkitEvent(const char*, const char*) {}
void SdHandler::handlePlayModeCmd(const char*) {}
void SdHandler::toggleFold() {}
void SdHandler::openDspDialog() {}
void SdHandler::setDspChoice(const char*) {}
void SdHandler::applyDspDialog() {}
void SdHandler::pushDspSettings() {}
void SdHandler::closeDspDialog() {}
void SdHandler::resetDspSettings() {}

} // namespace kx
