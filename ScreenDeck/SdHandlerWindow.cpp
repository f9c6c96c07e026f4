// Building the pad window (asked of the helper service, then subscribed
// widget by widget), and the styles of its display windows and info bar.
#include <array>
#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "Panelkit/PanelkitCtrlIntf.h"
#include "ScreenDeck/SdHandler.h"
#include "ScreenDeck/SdHandlerSite.h"
#include "ScreenDeck/SdLog.h"
#include "ScreenDeck/SdPadConfig.h"
#include "Vidframe/VidframeProtocol.h"

namespace kx {

namespace {

constexpr int kDisplayWindowCount = 16;

// A subscription of initGui; a null option word means always subscribed.
struct Subscription {
    const char* widget;
    const char* widgetEvent;
    const char* cookieSuffix;
    const char* optionWord;
};

// In the order the window expects them.
constexpr std::array<Subscription, 23> kSubscriptions{{
    {"TopBar", "LButtonDblClk", "TopBarDblClk", nullptr},
    {"MonitorList", "ItemChange", "MonitorItemChange", nullptr},
    {"BtnPt1", "LButtonUp", "Layout1x1", ":layout1x1:"},
    {"BtnPt2", "LButtonUp", "Layout2x2", ":layout2x2:"},
    {"BtnPt3", "LButtonUp", "Layout3x3", ":layout3x3:"},
    {"BtnPt4", "LButtonUp", "Layout4x4", ":layout4x4:"},
    {"BtnTour", "LButtonUp", "RunTour", nullptr},
    {"BtnFB", "LButtonUp", "PM_FastBackward", ":use_play_panel:"},
    {"BtnBkwd", "LButtonUp", "PM_Backward", ":use_play_panel:"},
    {"BtnStep", "LButtonUp", "PM_Step", ":use_play_panel:"},
    {"BtnStop", "LButtonUp", "PM_Stop", ":use_play_panel:"},
    {"BtnFwd", "LButtonUp", "PM_Forward", ":use_play_panel:"},
    {"BtnFF", "LButtonUp", "PM_FastForward", ":use_play_panel:"},
    {"BtnLive", "LButtonUp", "PM_Live", ":use_play_panel:"},
    {"BtnFwd10min", "LButtonUp", "SK_Fwd10min", ":use_play_panel:"},
    {"BtnFwd5min", "LButtonUp", "SK_Fwd5min", ":use_play_panel:"},
    {"BtnFwd1min", "LButtonUp", "SK_Fwd1min", ":use_play_panel:"},
    {"BtnBkwd10min", "LButtonUp", "SK_Bkwd10min", ":use_play_panel:"},
    {"BtnBkwd5min", "LButtonUp", "SK_Bkwd5min", ":use_play_panel:"},
    {"BtnBkwd1min", "LButtonUp", "SK_Bkwd1min", ":use_play_panel:"},
    {"BtnSeek", "LButtonUp", "Seek", ":use_play_panel:"},
    {"PatternList", "ItemChange", "PatternItemChange", nullptr},
    {"TourList", "ItemChange", "TourItemChange", nullptr},
}};

constexpr std::string_view kLayoutInfix = ".Layout";

std::string displayWindowName(const std::string& pad, int number) {
    return pad + ".LayoutD" + std::to_string(number);
}

} // namespace

void SdHandler::initGui(const SdCreationGuiRec& rec) {
    SD_LOG_DEBUG("SdHandler::initGui(): here" << name);
    vidframeEndpointName = "VfCtrl." + name;
    creationRec = rec;

    PanelkitCtrlIntf* wdg = site->getWdgOutbound();
    site->getHelperOutbound()->Helper_InitializeSdGui(
        name.c_str(), creationRec.options.c_str(), "(None)", "", creationRec.x, creationRec.y,
        creationRec.width, creationRec.height, creationRec.hostData.c_str());

    // All sixteen display windows report their focus under one cookie; the
    // source of the event tells them apart.
    const std::string focusCookie = name + ".SetFocus";
    for (int i = 1; i <= kDisplayWindowCount; ++i) {
        const std::string window = displayWindowName(name, i);
        site->getHelperOutbound()->Helper_InitializeSdDropTarget(window.c_str(), "");
        wdg->Window_SetEvent2(window.c_str(), "SetFocus", focusCookie.c_str());
    }

    for (const Subscription& sub : kSubscriptions) {
        if (sub.optionWord != nullptr &&
            creationRec.options.find(sub.optionWord) == std::string::npos)
            continue;
        const std::string widget = name + "." + sub.widget;
        const std::string cookie = name + "." + sub.cookieSuffix;
        wdg->Window_SetEvent2(widget.c_str(), sub.widgetEvent, cookie.c_str());
    }

    wdg->Window_SetFocus(displayWindowName(name, 1).c_str());
}

void SdHandler::setupConnection() {
    const std::string endpoint = getVidframeEndpointName();
    const std::string pin = getOutboundPinName();
    SD_LOG_DEBUG("setupConnection(): pinName=" << pin << ", epName=" << endpoint);
    site->getHelperOutbound()->Helper_SetupVidframeConnection(name.c_str(), pin.c_str(),
                                                              endpoint.c_str());
}

void SdHandler::setActiveDisplayWindow(const char* source) {
    const std::size_t prefixLength = name.size() + kLayoutInfix.size();
    const std::string_view target = source != nullptr ? source : "";
    if (source != nullptr) {
        // A source too short to hold the pad name and ".Layout" names no
        // display window; reading past its end is not an option.
        activeDisplay.assign(target.size() > prefixLength ? target.substr(prefixLength)
                                                          : std::string_view());
    }

    const char* activeStyle =
        vidframeConnected ? "SD_ActiveDisplayWindow" : "SD_ActiveDisplayWindowDisabled";
    const char* inactiveStyle = vidframeConnected ? "SD_DisplayWindow" : "SD_DisplayWindowDisabled";
    // One buffer for the sixteen names: this answers every focus change.
    std::string window = name + ".LayoutD";
    const std::size_t stem = window.size();
    // The names differ only in their number: when the target begins as they
    // all do, its number is all there is left to compare.
    std::string_view targetNumber;
    bool targetInStem = false;
    if (source != nullptr) {
        targetInStem = target.starts_with(window);
        if (targetInStem)
            targetNumber = target.substr(stem);
    } else if (!activeDisplay.empty()) {
        // Without a source, the window of the active display is the target.
        targetInStem = activeDisplay.front() == 'D';
        targetNumber = std::string_view(activeDisplay).substr(1);
    }
    for (int i = 1; i <= kDisplayWindowCount; ++i) {
        // Each number written over the last: one digit up to 9, then two.
        if (i == 1 || i == 10)
            window.resize(stem + (i < 10 ? 1 : 2));
        char* const number = window.data() + stem;
        std::to_chars(number, window.data() + window.size(), i);
        const bool active =
            targetInStem && std::string_view(number, window.size() - stem) == targetNumber;
        site->getWdgOutbound()->Window_SetBackgroundStyle(window.c_str(),
                                                          active ? activeStyle : inactiveStyle);
    }
}

void SdHandler::handleVidframeConnected() {
    site->getWdgOutbound()->Window_SetBackgroundStyle((name + ".TopBar").c_str(),
                                                      "SD_ActiveInfoBar");
    if (VidframeProtocol* box = getVidframeOutbound()) {
        box->SetEvent(site->getConfig()->default_pattern_set.c_str(), "LayoutChange",
                      (name + ".LayoutChange").c_str());
        box->SetEvent("", "PatternTypeConfigChange", "cookie");
    }
    vidframeConnected = true;
    setActiveDisplayWindow(nullptr);
}

// Nothing is unsubscribed and the active window is kept, so the pad looks the
// same again after the next connection.
void SdHandler::handleVidframeDisconnected() {
    site->getWdgOutbound()->Window_SetBackgroundStyle((name + ".TopBar").c_str(), "SD_InfoBar");
    vidframeConnected = false;
    setActiveDisplayWindow(nullptr);
}

} // namespace kx
