// Channels and drag-and-drop onto display windows.
#include "ScreenDeck/SdHandler.h"

namespace kx {

void SdHandler::addChannel(const NetworkVideoSourceRec&) {}
void SdHandler::handleDropData(const char*, const char*, const char*, int) {}
void SdHandler::dropCamera(const std::string&, const char*, int) {}
void SdHandler::dropAlarm(const std::string&, const char*, int) {}
void SdHandler::dropCameraEx(const std::string&, const char*, int) {}
void SdHandler::dropAlarmEx(const std::string&, const char*, int) {}

} // namespace kx
