// The endpoint classes' own parts: where each one's protocol face delegates,
// the endpoints that record themselves as the service's outbounds, and the
// video box endpoint's notices and events.
#include "ScreenDeck/ScreenDeckEndpoints.h"

#include "ScreenDeck/ScreenDeckServiceObj.h"
#include "ScreenDeck/SdHandler.h"
#include "Vidframe/CCTVState.h"

namespace kx {

ScreenDeckProtocol* ScreenDeckCtrl::getDelegate() { return service; }

ScreenDeckHelperCtrl::ScreenDeckHelperCtrl(ScreenDeckServiceObj* service) {
    service->epHelperCtrl = this;
}

ScreenDeckWdgCtrl::ScreenDeckWdgCtrl(ScreenDeckServiceObj* service) : service(service) {
    service->epWdgCtrl = this;
}

PanelkitCtrlIntf* ScreenDeckWdgCtrl::getDelegate() { return service; }

ScreenDeckAsCtrl::ScreenDeckAsCtrl(ScreenDeckServiceObj* service) { service->epAsCtrl = this; }

void ScreenDeckVidframeCtrl::onConnected() { service->handleVidframeEndpointConnected(this); }

void ScreenDeckVidframeCtrl::onDisconnected() { service->handleVidframeEndpointDisconnected(this); }

void ScreenDeckVidframeCtrl::OnDisplayEvent(int value, const char* patternType,
                                            const char* cookie) {
    service->OnDisplayEvent(value, patternType, cookie);
}

void ScreenDeckVidframeCtrl::SetPatternTypeConfig(const char* patternType, const char* settingName,
                                                  int value) {
    if (SdHandler* handler = service->getHandlerByEndpointName(name.c_str()))
        handler->getCCTVState()->SetPatternTypeConfig(patternType, settingName, value);
}

// The box's configuration command has the same effect as the module
// protocol's; the platform default would end it in assertion "0".
void ScreenDeckVidframeCtrl::SetConfigInt(const char* key, int value) {
    service->SetConfigInt(key, value);
}

} // namespace kx
