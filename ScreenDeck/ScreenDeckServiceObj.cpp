// The service object's life cycle, its endpoints made by name, and the site
// operations that hand the pads the service's outbound interfaces.
#include "ScreenDeck/ScreenDeckServiceObj.h"

#include <cstring>

#include "ScreenDeck/ScreenDeckEndpoints.h"
#include "ScreenDeck/SdAssert.h"
#include "ScreenDeck/SdLog.h"

namespace kx {

ScreenDeckServiceObj::ScreenDeckServiceObj(ISwitchyard*)
    : textConverter(Common_createUConvCtxJr("big5")), utcZone(Common_createUzone("GMT+0:00")),
      localZone(Common_createUzone("<DefaultTimeZone>")),
      attributes(VariantAttributeMap::AllowReassign | VariantAttributeMap::NullIfMissing |
                 VariantAttributeMap::QuietRemove) {}

ScreenDeckServiceObj::~ScreenDeckServiceObj() {
    SD_LOG_DEBUG("~ScreenDeckServiceObj(): here");
    // Endpoints and pads go first, in ascending key order, while the
    // converters and the configuration they may read still stand; the
    // non-owning "vf:" entries leave their endpoints alone. The members then
    // go in reverse order: local zone, UTC zone, text converter, config.
    attributes.clearAttributes();
}

template <class Endpoint, class... Args>
ServiceEndpoint* ScreenDeckServiceObj::findOrMakeEndpoint(const char* name, const char* keyPrefix,
                                                          const Args&... args) {
    if (Endpoint* existing = attributes.getObject<Endpoint>(name, keyPrefix))
        return existing;
    auto endpoint = std::make_unique<Endpoint>(this, args...);
    Endpoint* made = endpoint.get();
    // Nothing is under the key, so no holder comes back to destroy.
    attributes.setObject(name, keyPrefix, std::move(endpoint));
    return made;
}

ServiceEndpoint* ScreenDeckServiceObj::createEndpoint(const char* name) {
    // Only the start of the name counts, case-sensitively; strncmp stops at
    // the end of a shorter name.
    auto startsWith = [name](const char* word) {
        return std::strncmp(name, word, std::strlen(word)) == 0;
    };
    if (startsWith("Ctrl"))
        return findOrMakeEndpoint<ScreenDeckCtrl>(name, "Ctrl:");
    if (startsWith("HelperCtrl"))
        return findOrMakeEndpoint<ScreenDeckHelperCtrl>(name, "HelperCtrl:");
    if (startsWith("PkCtrl"))
        return findOrMakeEndpoint<ScreenDeckWdgCtrl>(name, "PkCtrl:");
    if (startsWith("VfCtrl"))
        return findOrMakeEndpoint<ScreenDeckVidframeCtrl>(name, "VfCtrl:", name);
    if (startsWith("AsCtrl"))
        return findOrMakeEndpoint<ScreenDeckAsCtrl>(name, "AsCtrl:");
    SD_ASSERT_FAIL(0 && "Undefined endpoint");
}

PanelkitCtrlIntf* ScreenDeckServiceObj::getWdgOutbound() {
    if (epWdgCtrl == nullptr) {
        SD_LOG_ERROR("epWdgCtrl: getWdgOutbound(). PkCtrl is not connected");
        SD_ASSERT_FAIL(epWdgCtrl);
    }
    return epWdgCtrl->getOutbound();
}

SdHelperIntf* ScreenDeckServiceObj::getHelperOutbound() {
    if (epHelperCtrl == nullptr) {
        SD_LOG_ERROR("epHelperCtrl: getHelperOutbound(). HelperCtrl is not connected");
        SD_ASSERT_FAIL(epHelperCtrl);
    }
    return epHelperCtrl->getOutbound();
}

AsyncSocketServiceCtrlIntf* ScreenDeckServiceObj::getAsOutbound() {
    if (epAsCtrl == nullptr) {
        SD_LOG_ERROR("epAsCtrl: getAsOutbound(). AsCtrl is not connected");
        SD_ASSERT_FAIL(epAsCtrl);
    }
    return epAsCtrl->getOutbound();
}

VidframeProtocol* ScreenDeckServiceObj::getVidframeOutboundByName(const char* endpointName) {
    ScreenDeckVidframeCtrl* endpoint =
        attributes.getObject<ScreenDeckVidframeCtrl>(endpointName, kConnectedVidframeKeyPrefix);
    if (endpoint == nullptr) {
        SD_LOG_WARN("Vidframe is not coonected." << endpointName);
        return nullptr;
    }
    return endpoint->getOutbound();
}

} // namespace kx
