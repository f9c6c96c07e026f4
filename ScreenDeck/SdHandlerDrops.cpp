// Channels and drag-and-drop: channels the host registers for patterns, and
// cameras and alarms dropped on a display window, placed at once at the
// matching position of the video box.
#include <cstring>
#include <string>

#include "Basekit/CTimestamp.h"
#include "Basekit/Uzone.h"
#include "Panelkit/PanelkitCtrlIntf.h"
#include "ScreenDeck/SdDropPayload.h"
#include "ScreenDeck/SdHandler.h"
#include "ScreenDeck/SdHandlerSite.h"
#include "ScreenDeck/SdLog.h"
#include "ScreenDeck/SdPadConfig.h"
#include "ScreenDeck/SdWireTime.h"
#include "Sourcebank/NetworkVideoSourceRec.h"
#include "Vidframe/CCTVState.h"
#include "Vidframe/VidframeProtocol.h"

namespace kx {

namespace {

// The widget service names a drop target by its display window and this
// many more characters.
constexpr size_t kDropTargetTail = 11;
// A display window is the pad name, this and the position (D1 ... D16).
constexpr size_t kLayoutInfixLength = std::char_traits<char>::length(".Layout");
// The one display device type whose live video comes from a fixed port.
constexpr int32_t kFixedLivePortDevice = 1;
constexpr int32_t kFixedLivePort = 5050;

} // namespace

void SdHandler::addChannel(const NetworkVideoSourceRec& channel) {
    NetworkVideoSourceRec stored = channel;
    stored.streamOptions += site->getConfig()->default_stream_options;
    cctvState->AddChannel(stored);
}

void SdHandler::handleDropData(const char* target, const char* cookie, const char* data,
                               int length) {
    // The names come from the widget service; one that lacks the expected
    // parts must not make the pad cut outside it. A target shorter than its
    // tail leaves no window name, which is too short as well.
    const size_t targetLength = std::strlen(target);
    const size_t windowLength =
        targetLength >= kDropTargetTail ? targetLength - kDropTargetTail : 0;
    if (windowLength < name.size() + kLayoutInfixLength ||
        std::strlen(cookie) <= windowLength + 1) {
        SD_LOG_WARN(name << " handleDropData(): Malformed drop target or cookie: target=" << target
                         << ", cookie=" << cookie);
        return;
    }
    const std::string window(target, windowLength);
    const char* kindName = cookie + windowLength + 1;
    const DropLayout* layout = findDropLayout(kindName);
    if (layout == nullptr) {
        SD_LOG_WARN(name << " handleDropData(): Unknown drop data cookie: " << kindName);
        return;
    }
    if (layout->kind == DropKind::Camera)
        SD_LOG_DEBUG(name << " handleDropData(): here, size: " << length);
    dropVideoSource(window, layout->kind, data, length);
}

void SdHandler::dropVideoSource(const std::string& window, DropKind kind, const char* data,
                                int length) {
    VidframeProtocol* box = getVidframeOutbound();
    if (!box)
        return;
    const SdDropPayload payload = readDropPayload(kind, data, length, *site->getTextConverter());
    const SdPadConfig& config = *site->getConfig();

    NetworkVideoSourceRec source;
    source.sourceId = window.substr(name.size() + kLayoutInfixLength);
    source.address = payload.address;
    if (carriesLogin(kind)) {
        source.livePort = payload.livePort;
        source.playbackPort = payload.playbackPort;
        source.cmdPort = payload.cmdPort;
        source.userName = payload.userName;
        source.password = payload.password;
    } else {
        source.livePort = config.default_live_port;
        source.playbackPort = config.default_pb_port;
        source.cmdPort = config.default_cmd_port;
        source.userName = config.default_user_name;
        source.password = config.default_password;
    }
    source.sourceNo = payload.sourceNo;
    source.streamQuality = "Best";
    source.streamOptions = config.default_stream_options + ":use_pb2:";
    if (kind == DropKind::CameraEx && payload.deviceType == kFixedLivePortDevice) {
        source.livePort = kFixedLivePort;
        source.streamOptions += ":civon:";
    }

    const std::string patternSet = config.default_pattern_set;
    if (isCameraDrop(kind)) {
        box->StopTour(patternSet.c_str());
        box->SetLayoutSource(patternSet.c_str(), source);
    } else {
        // An alarm plays back from its time; a running tour is left alone.
        const CTimestamp from(readWireSeconds(*site->getUtcZone(), payload.eventTime.c_str(),
                                              name + " handleDropData()"),
                              0);
        box->SetLayoutSource(patternSet.c_str(), source);
        box->PlaySeek(patternSet.c_str(), source.sourceId.c_str(), from, "Absolute", "Forward",
                      "1x", "");
    }
    site->getWdgOutbound()->Window_SetFocus(window.c_str());
}

} // namespace kx
