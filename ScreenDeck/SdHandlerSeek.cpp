// Playback seek: relative steps and the absolute seek from the pickers.
#include "ScreenDeck/SdHandler.h"

namespace kx {

void SdHandler::handleRelativeSeekCmd(const char*) {}
void SdHandler::querySeekDateTime() {}
void SdHandler::handleDateTimeQueryValueResult(const char*, const char*, const SystemTimeRec&) {}

} // namespace kx
