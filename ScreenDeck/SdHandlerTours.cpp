// Tours: the tour list and running the selected tour on the active monitor.
#include "ScreenDeck/SdHandler.h"

namespace kx {

void SdHandler::addTour(const char*, const char*, int, int, int, const char* const*) {}
void SdHandler::selectTourAt(unsigned) {}
void SdHandler::runTour() {}

} // namespace kx
