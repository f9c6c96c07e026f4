// Playback seek on the active display window: relative steps from the
// playback buttons, and the absolute seek to the picked date and time.
#include <cstdio>
#include <cstring>

#include "Basekit/CTimestamp.h"
#include "Basekit/Uzone.h"
#include "Panelkit/PanelkitCtrlIntf.h"
#include "ScreenDeck/SdHandler.h"
#include "ScreenDeck/SdHandlerSite.h"
#include "ScreenDeck/SdLog.h"
#include "ScreenDeck/SdPadConfig.h"
#include "ScreenDeck/SdTextRead.h"
#include "ScreenDeck/SdWireTime.h"
#include "Vidframe/VidframeProtocol.h"

namespace kx {

namespace {

// The seek distance a command names, in seconds; 0 when it names none. The
// order matters: "10min" reaches its row only because it holds neither
// "1min" nor "5min".
uint32_t seekSeconds(const char* command) {
    if (std::strstr(command, "30sec"))
        return 30;
    if (std::strstr(command, "1min"))
        return 60;
    if (std::strstr(command, "5min"))
        return 300;
    if (std::strstr(command, "10min"))
        return 600;
    return 0;
}

} // namespace

void SdHandler::handleRelativeSeekCmd(const char* command) {
    VidframeProtocol* box = getVidframeOutbound();
    if (!box)
        return;
    const char* direction = std::strstr(command, "Fwd")    ? "Forward"
                            : std::strstr(command, "Bkwd") ? "Backward"
                                                           : nullptr;
    if (!direction) {
        SD_LOG_WARN(name << " handleRelativeSeekCmd(): Event has uknown mode: " << command);
        return;
    }
    const uint32_t seconds = seekSeconds(command);
    if (seconds == 0) {
        SD_LOG_WARN(name << " handleRelativeSeekCmd(): Event has uknown time: " << command);
        return;
    }
    CTimestamp distance;
    distance.seconds = seconds;
    if (activeDisplay.empty())
        return;
    box->PlaySeek(site->getConfig()->default_pattern_set.c_str(), activeDisplay.c_str(), distance,
                  direction, "", "", "");
}

void SdHandler::querySeekDateTime() {
    // Each picker's own name is its cookie. The answers come back in the
    // order asked, date first, and the time answer makes the seek.
    const std::string date = name + ".SeekDate";
    const std::string time = name + ".SeekTime";
    site->getWdgOutbound()->DateTimePicker_QueryValue(date.c_str(), date.c_str());
    site->getWdgOutbound()->DateTimePicker_QueryValue(time.c_str(), time.c_str());
}

void SdHandler::handleDateTimeQueryValueResult(const char*, const char* cookie,
                                               const SystemTimeRec& value) {
    VidframeProtocol* box = getVidframeOutbound();
    if (!box)
        return;
    const char* picker = textAfter(cookie, name.size() + 1);
    if (std::strcmp(picker, "SeekDate") == 0) {
        seekTime = value;
        return;
    }
    if (std::strcmp(picker, "SeekTime") != 0) {
        SD_LOG_WARN(name << " handleDateTimeQueryValueResult(): Unknown seekDateTime query cookie: "
                         << picker);
        return;
    }
    // The date stays as the latest date answer left it, however old.
    seekTime.hour = value.hour;
    seekTime.minute = value.minute;
    seekTime.second = value.second;
    seekTime.milliseconds = value.milliseconds;

    if (activeDisplay.empty())
        return;
    char text[96]; // room for six fields of any int32 value
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", seekTime.year, seekTime.month,
                  seekTime.day, seekTime.hour, seekTime.minute, seekTime.second);
    const CTimestamp point(
        readWireSeconds(*site->getLocalZone(), text, name + " handleDateTimeQueryValueResult()"),
        0);
    box->PlaySeek(site->getConfig()->default_pattern_set.c_str(), activeDisplay.c_str(), point,
                  "Absolute", "", "", "");
}

} // namespace kx
