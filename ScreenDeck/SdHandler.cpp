// The pad handler's life cycle and the names derived from the pad name.
#include "ScreenDeck/SdHandler.h"

#include <utility>

#include "ScreenDeck/SdHandlerSite.h"
#include "Vidframe/CCTVState.h"

namespace kx {

SdHandler::SdHandler(SdHandlerSite* site, std::string padName)
    : site(site), name(std::move(padName)), cctvState(Ravelin_createCCTVState()) {
    resetDspSettings();
}

// Members go in reverse order of declaration; nothing is sent, so the pad's
// window, video box endpoint and pin stay as they are for a successor.
SdHandler::~SdHandler() = default;

std::string SdHandler::getOutboundPinName() const { return "Outbound." + name; }

VidframeProtocol* SdHandler::getVidframeOutbound() {
    return site->getVidframeOutboundByName(getVidframeEndpointName().c_str());
}

} // namespace kx
