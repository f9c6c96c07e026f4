// The service object as the entry of every call for a pad: the module
// protocol's commands name their pad, widget and video box events carry it in
// their cookie or endpoint name; each call is passed on to that pad.
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "ScreenDeck/ScreenDeckEndpoints.h"
#include "ScreenDeck/ScreenDeckServiceObj.h"
#include "ScreenDeck/SdAssert.h"
#include "ScreenDeck/SdHandler.h"
#include "ScreenDeck/SdLog.h"

namespace kx {

// Lookups.

SdHandler* ScreenDeckServiceObj::getScreenDeckAssert(const char* name) {
    if (SdHandler* handler = handlers.find(name))
        return handler;
    SD_LOG_ERROR("sd: getScreenDeckAssert(). Undefined ScreenDeck:" << name);
    SD_ASSERT_FAIL(sd);
}

SdHandler* ScreenDeckServiceObj::getHandlerByCookie(const char* cookie) {
    const std::string_view text(cookie);
    const size_t stop = text.find('.');
    if (stop == std::string_view::npos)
        return nullptr;
    const std::string_view name = text.substr(0, stop);
    SdHandler* handler = handlers.find(name);
    if (handler == nullptr)
        SD_LOG_WARN("getHandlerByCookie(): SdHandler not found: " << name);
    return handler;
}

SdHandler* ScreenDeckServiceObj::getHandlerByEndpointName(const char* endpointName) {
    const std::string_view text(endpointName);
    const size_t stop = text.find('.');
    if (stop == std::string_view::npos)
        return nullptr;
    // The pad name is everything after the first full stop, further ones included.
    const std::string_view name = text.substr(stop + 1);
    SdHandler* handler = handlers.find(name);
    if (handler == nullptr)
        SD_LOG_WARN("getHandlerByCookie(): SdHandler not found: " << name);
    return handler;
}

// ScreenDeckProtocol.

void ScreenDeckServiceObj::AddScreenDeckWindow(const char* name, const SdCreationGuiRec& rec) {
    auto created = std::make_unique<SdHandler>(this, name);
    SdHandler* handler = created.get();
    // Registered before its window is built, so events the building causes
    // already find it. A pad of the same name is destroyed here, before the
    // new one builds its window under the same names; destroying it sends
    // nothing, so its window stays for the new pad.
    if (SdHandler* old = handlers.find(name))
        handlers.erase(old);
    handlers.insert(handler);
    attributes.setObject(name, kHandlerKeyPrefix, std::move(created)).reset();
    handler->initGui(rec);
    handler->setupConnection();
}

void ScreenDeckServiceObj::AddMonitorInfo(const char* name, const MonitorRec& rec) {
    getScreenDeckAssert(name)->addMonitorInfo(rec);
}

void ScreenDeckServiceObj::SetConfigStr(const char* key, const char* value) {
    config.setConfigStr(key, value);
}

void ScreenDeckServiceObj::SetConfigInt(const char* key, int value) {
    config.setConfigInt(key, value);
}

void ScreenDeckServiceObj::AddChannel(const char* name, const NetworkVideoSourceRec& source) {
    getScreenDeckAssert(name)->addChannel(source);
}

void ScreenDeckServiceObj::AddPattern(const char* name, const char* pattern, const char* label,
                                      const char* patternType, const char* patternOptions,
                                      int count, const char* const* items) {
    getScreenDeckAssert(name)->addPattern(pattern, label, patternType, patternOptions, count,
                                          items);
}

void ScreenDeckServiceObj::AddTour(const char* name, const char* tour, const char* label,
                                   int tourParam1, int tourParam2, int count,
                                   const char* const* items) {
    getScreenDeckAssert(name)->addTour(tour, label, tourParam1, tourParam2, count, items);
}

void ScreenDeckServiceObj::SetPatternOfActiveMonitor(const char* name, const char* pattern) {
    SdHandler* handler = getScreenDeckAssert(name);
    // Without a connected video box there is nothing to apply it to; the
    // lookup has logged WARN then.
    if (VidframeProtocol* box = handler->getVidframeOutbound())
        handler->applyPattern(box, pattern);
}

void ScreenDeckServiceObj::SetTourOfActiveMonitor(const char* name, const char* tour) {
    // The same choice as picking the tour in the pad's list; nothing is sent.
    getScreenDeckAssert(name)->setSelectedTour(tour);
}

// PanelkitCtrlIntf.

void ScreenDeckServiceObj::OnEvent(const char* source, const char* cookie) {
    SD_LOG_DEBUG("OnEvent(): source=" << source << ",cookie=" << cookie);
    if (SdHandler* handler = getHandlerByCookie(cookie))
        handler->handlePanelkitEvent(source, cookie);
}

void ScreenDeckServiceObj::DateTimePicker_QueryValueResult(const char* picker, const char* cookie,
                                                           const SystemTimeRec& value,
                                                           const char*) {
    if (SdHandler* handler = getHandlerByCookie(cookie))
        handler->handleDateTimeQueryValueResult(picker, cookie, value);
}

void ScreenDeckServiceObj::DragDrop_DropData(const char* target, const char* cookie,
                                             const char* data, int length) {
    if (SdHandler* handler = getHandlerByCookie(cookie))
        handler->handleDropData(target, cookie, data, length);
}

void ScreenDeckServiceObj::ComboBox_ItemChange(const char*, int index, const char*,
                                               const char* cookie) {
    SD_LOG_DEBUG("ComboBox_ItemChange(): index=" << index << ",cookie=" << cookie);
    if (index < 0)
        return;
    SdHandler* handler = getHandlerByCookie(cookie);
    if (handler == nullptr)
        return;
    // The first word found decides, so a cookie holding both a pattern and a
    // tour word selects a pattern.
    const auto position = static_cast<unsigned>(index);
    if (std::strstr(cookie, "MonitorItemChange") != nullptr)
        handler->changeMonitor(position);
    else if (std::strstr(cookie, "PatternItemChange") != nullptr)
        handler->selectPatternAt(position);
    else if (std::strstr(cookie, "TourItemChange") != nullptr)
        handler->selectTourAt(position);
}

// VidframeProtocol and the video box endpoints.

void ScreenDeckServiceObj::OnDisplayEvent(int value, const char* patternType, const char* cookie) {
    if (SdHandler* handler = getHandlerByCookie(cookie))
        handler->handleLayoutChangeEvent(value, patternType);
}

void ScreenDeckServiceObj::handleVidframeEndpointConnected(ScreenDeckVidframeCtrl* endpoint) {
    // A non-owning entry: an earlier one is dropped, its endpoint untouched.
    attributes.setObject(endpoint->getName(), kConnectedVidframeKeyPrefix, endpoint).reset();
    if (SdHandler* handler = getHandlerByEndpointName(endpoint->getName().c_str()))
        handler->handleVidframeConnected();
    SD_LOG_DEBUG("ScreenDeckVidframeCtrl connected");
}

void ScreenDeckServiceObj::handleVidframeEndpointDisconnected(ScreenDeckVidframeCtrl* endpoint) {
    attributes.removeObject(endpoint->getName(), kConnectedVidframeKeyPrefix).reset();
    if (SdHandler* handler = getHandlerByEndpointName(endpoint->getName().c_str()))
        handler->handleVidframeDisconnected();
    SD_LOG_DEBUG("ScreenDeckVidframeCtrl disconnected");
}

} // namespace kx
