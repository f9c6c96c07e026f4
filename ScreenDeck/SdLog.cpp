// The module's one logger, obtained while the library is loaded so that every
// line of every pad goes to the same "Korvane.ScreenDeck" logger.
#include "ScreenDeck/SdLog.h"

namespace kx {
namespace {

// Static initialisation: the logger exists before any factory call and is
// released when the library is unloaded.
log4cplus::Logger screenDeckLogger = log4cplus::Logger::getInstance("Korvane.ScreenDeck");

} // namespace

log4cplus::Logger& sdLogger() { return screenDeckLogger; }

} // namespace kx
