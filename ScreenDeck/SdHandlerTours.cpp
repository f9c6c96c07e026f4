// Tours: the pad's tour list, the selected tour, and handing it to the video
// box to run.
#include <string>

#include "Panelkit/PanelkitCtrlIntf.h"
#include "ScreenDeck/SdHandler.h"
#include "ScreenDeck/SdHandlerSite.h"
#include "ScreenDeck/SdLog.h"
#include "ScreenDeck/SdPadConfig.h"
#include "Vidframe/CCTVState.h"
#include "Vidframe/VidframeProtocol.h"

namespace kx {

void SdHandler::addTour(const char* tour, const char* label, int tourParam1, int tourParam2,
                        int count, const char* const* items) {
    tours.emplace_back(tour);
    const std::string list = name + ".TourList";
    const char* entry[] = {label};
    site->getWdgOutbound()->ComboBox_SetList(list.c_str(), "", 1, entry);
    cctvState->AddTour(tour, tourParam1, tourParam2, count, items);
    // The first tour is chosen at once, so the tour button works right away.
    if (tours.size() == 1) {
        site->getWdgOutbound()->ComboBox_SetCurSel(list.c_str(), 0);
        selectTourAt(0);
    }
}

void SdHandler::selectTourAt(unsigned index) {
    if (index >= tours.size()) {
        SD_LOG_WARN(name << " selectTourAt(): no tour at index " << index);
        return;
    }
    selectedTour = tours[index];
}

void SdHandler::runTour() {
    VidframeProtocol* box = getVidframeOutbound();
    if (!box)
        return;
    // The box must know the tour before it is named; an unknown one is still
    // named, and the box decides what to do with it.
    if (!cctvState->exportTourTo(selectedTour.c_str(), box))
        SD_LOG_WARN("Tour undefined: " << selectedTour);
    box->SwitchTour(site->getConfig()->default_pattern_set.c_str(), selectedTour.c_str());
}

} // namespace kx
