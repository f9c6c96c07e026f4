// Widget events of a pad window: the dispatch of OnEvent cookies, the play
// modes, folding the window and the display-settings dialog.
#include <cstring>
#include <string>

#include "Panelkit/PanelkitCtrlIntf.h"
#include "ScreenDeck/SdHandler.h"
#include "ScreenDeck/SdHandlerSite.h"
#include "ScreenDeck/SdLog.h"
#include "ScreenDeck/SdPadConfig.h"
#include "ScreenDeck/SdTextRead.h"
#include "Vidframe/CCTVState.h"
#include "Vidframe/VidframeProtocol.h"

namespace kx {

namespace {

// Height of the pad window's top bar: what stays visible when folded.
constexpr int kFoldedHeight = 36;

bool startsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

} // namespace

void SdHandler::handlePanelkitEvent(const char* source, const char* cookie) {
    // The service found this pad by the cookie's text before its first full
    // stop, so the cookie starts with the pad name and a full stop.
    const char* event = textAfter(cookie, name.size() + 1);

    // First match wins; "Layout" is tested before anything else on purpose,
    // so every layout button reaches handleLayoutButton whatever it is called.
    if (std::strstr(event, "Layout"))
        handleLayoutButton(event);
    else if (startsWith(event, "PM_"))
        handlePlayModeCmd(event + 3);
    else if (std::strcmp(event, "RunTour") == 0)
        runTour();
    else if (std::strcmp(event, "SetFocus") == 0)
        setActiveDisplayWindow(source);
    else if (std::strcmp(event, "TopBarDblClk") == 0)
        toggleFold();
    else if (startsWith(event, "SK_"))
        handleRelativeSeekCmd(event + 3);
    else if (std::strcmp(event, "Seek") == 0)
        querySeekDateTime();
    else if (startsWith(event, "DSP."))
        setDspChoice(event + 4);
    else if (std::strcmp(event, "ApplyDSPDlg") == 0)
        applyDspDialog();
    else if (std::strcmp(event, "OpenDSPDlg") == 0)
        openDspDialog();
    else if (std::strcmp(event, "CloseDSPDlg") == 0)
        closeDspDialog();
    else
        SD_LOG_WARN(name << " handlePanelkitEvent(): unhandled event: " << event
                         << ", src:" << source);
}

void SdHandler::handlePlayModeCmd(const char* mode) {
    VidframeProtocol* box = getVidframeOutbound();
    if (!box || activeDisplay.empty())
        return;
    box->DoPlayCmd(site->getConfig()->default_pattern_set.c_str(), activeDisplay.c_str(), mode);
}

void SdHandler::toggleFold() {
    folded = !folded;
    // ":swp_nomove:" keeps the window where it is; the 0, 0 are not used.
    site->getWdgOutbound()->Window_SetWindowPos((name + ".Main").c_str(), ":swp_nomove:", 0, 0,
                                                creationRec.width,
                                                folded ? kFoldedHeight : creationRec.height);
}

void SdHandler::resetDspSettings() {
    dspSettings.clear();
    for (int i = 1; i <= 4; ++i)
        dspSettings[std::to_string(i) + "x" + std::to_string(i)] = 0;
}

void SdHandler::openDspDialog() {
    // Choices made but not applied are dropped: the dialog always shows what
    // the pad's store holds.
    resetDspSettings();
    // The widget outbound is asked for at each call, so a choice loaded
    // before a failing call stays loaded.
    for (auto& [layoutType, choice] : dspSettings) {
        choice = cctvState->GetPatternTypeConfig(layoutType.c_str(), kThrowBFrameSetting);
        for (int c = 0; c <= 2; ++c) {
            const std::string button = name + ".DSPDlg." + layoutType + "." + std::to_string(c);
            site->getWdgOutbound()->Button_SetCheck(button.c_str(), choice == c ? 1 : 0);
        }
    }
    const std::string dialog = name + ".DSPDlg";
    site->getWdgOutbound()->Window_AlignWindowPos(dialog.c_str(), "center",
                                                  (name + ".Main").c_str(), "");
    site->getWdgOutbound()->Window_Show(dialog.c_str(), 1);
}

void SdHandler::setDspChoice(const char* text) {
    // "<layout type>.<choice>"; without a full stop the whole text is both.
    const char* dot = std::strrchr(text, '.');
    const std::string layoutType = dot ? std::string(text, dot) : std::string(text);
    dspSettings[layoutType] = readDecimal(dot ? dot + 1 : text);
}

void SdHandler::pushDspSettings() {
    VidframeProtocol* box = getVidframeOutbound();
    for (const auto& [layoutType, choice] : dspSettings) {
        cctvState->SetPatternTypeConfig(layoutType.c_str(), kThrowBFrameSetting, choice);
        if (box)
            box->SetPatternTypeConfig(layoutType.c_str(), kThrowBFrameSetting, choice);
    }
}

void SdHandler::applyDspDialog() {
    pushDspSettings();
    closeDspDialog();
}

void SdHandler::closeDspDialog() {
    site->getWdgOutbound()->Window_Show((name + ".DSPDlg").c_str(), 0);
}

} // namespace kx
