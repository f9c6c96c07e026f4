// Layout patterns: the pad's pattern list, applying a pattern to the video
// box, the layout buttons, and following the box's layout changes.
#include <cstring>
#include <string>
#include <vector>

#include "Panelkit/PanelkitCtrlIntf.h"
#include "ScreenDeck/SdHandler.h"
#include "ScreenDeck/SdHandlerSite.h"
#include "ScreenDeck/SdLog.h"
#include "ScreenDeck/SdPadConfig.h"
#include "ScreenDeck/SdTextRead.h"
#include "Sourcebank/NetworkVideoSourceRec.h"
#include "Vidframe/CCTVState.h"
#include "Vidframe/PatternGrids.h"
#include "Vidframe/VidframeProtocol.h"

namespace kx {

const char* SdHandler::throwBFrameOptionWord(const char* patternType) const {
    switch (cctvState->GetPatternTypeConfig(patternType, kThrowBFrameSetting)) {
    case 1:
        return ":use_hik_throw_1b:";
    case 2:
        return ":use_hik_throw_2b:";
    default:
        return "";
    }
}

void SdHandler::addPattern(const char* pattern, const char* label, const char* patternType,
                           const char* patternOptions, int count, const char* const* items) {
    patterns.emplace_back(pattern);
    const std::string list = name + ".PatternList";
    const char* entry[] = {label};
    site->getWdgOutbound()->ComboBox_SetList(list.c_str(), "", 1, entry);
    cctvState->AddPattern(pattern, patternType, patternOptions, count, items);
    // The first pattern only shows as chosen; it is applied when picked.
    if (patterns.size() == 1)
        site->getWdgOutbound()->ComboBox_SetCurSel(list.c_str(), 0);
}

void SdHandler::selectPatternAt(unsigned index) {
    if (index >= patterns.size()) {
        SD_LOG_WARN(name << " selectPatternAt(): no pattern at index " << index);
        return;
    }
    const std::string pattern = patterns[index];
    if (VidframeProtocol* box = getVidframeOutbound())
        applyPattern(box, pattern.c_str());
}

void SdHandler::applyPattern(VidframeProtocol* box, const char* pattern) {
    const CctvPatternRec* stored = cctvState->getPattern(pattern);
    if (!stored) {
        SD_LOG_WARN("Undefined pattern: " << pattern);
        return;
    }
    // Copied out first: the store's record is only lent for the moment.
    const std::string patternType = stored->patternType;
    const std::string options = stored->patternOptions + throwBFrameOptionWord(patternType.c_str());
    std::vector<std::string> channels;
    stored->addTo(channels);

    const std::string patternSet = site->getConfig()->default_pattern_set;
    box->StopTour(patternSet.c_str());
    box->SetActiveLayoutPattern(patternSet.c_str(), patternType.c_str(), options.c_str());
    // Positions past the pattern's list keep what they show.
    for (size_t i = 0; i < channels.size(); ++i) {
        // Appended rather than "D" + std::to_string(...): gcc 12 at -O3
        // reports a false -Wrestrict in the inlined insert of that form.
        std::string position = "D";
        position += std::to_string(i + 1);
        if (const NetworkVideoSourceRec* channel = cctvState->getChannel(channels[i].c_str())) {
            NetworkVideoSourceRec placed = *channel;
            placed.sourceId = position;
            box->SetLayoutSource(patternSet.c_str(), placed);
        } else {
            box->RemoveLayoutSource(patternSet.c_str(), position.c_str());
        }
    }
}

void SdHandler::handleLayoutButton(const char* event) {
    const std::string patternType = textAfter(event, std::strlen("Layout"));
    if (VidframeProtocol* box = getVidframeOutbound()) {
        const std::string patternSet = site->getConfig()->default_pattern_set;
        const std::string options =
            std::string(":skip_when_same_type:") + throwBFrameOptionWord(patternType.c_str());
        box->StopTour(patternSet.c_str());
        box->SetActiveLayoutPattern(patternSet.c_str(), patternType.c_str(), options.c_str());
    }
    if (activeDisplay.empty())
        return;
    // An active window outside the new grid hands the focus back to the
    // first window; the focus event then makes it the active one.
    int x = 0;
    int y = 0;
    getXYFromPatternType(patternType.c_str(), &x, &y);
    if (x * y < readDecimal(activeDisplay.c_str() + 1))
        site->getWdgOutbound()->Window_SetFocus((name + ".LayoutD1").c_str());
}

void SdHandler::getXYFromPatternType(const char* patternType, int* x, int* y) {
    if (const PatternGrid* grid = findPatternGrid(patternType)) {
        *x = grid->x;
        *y = grid->y;
        return;
    }
    *x = 0;
    *y = 0;
    SD_LOG_WARN("getXYFromPatternType() : Unsupported pattern type = " << patternType);
}

void SdHandler::handleLayoutChangeEvent(int, const char* patternType) {
    SD_LOG_DEBUG("handleLayoutChangeEvent() :patternType=" << patternType);
    int x = 0;
    int y = 0;
    getXYFromPatternType(patternType, &x, &y);
    site->getWdgOutbound()->LayoutBlock_Morphing((name + ".MonitorPattern").c_str(), x, y, 0, 10,
                                                 33, "");
}

} // namespace kx
