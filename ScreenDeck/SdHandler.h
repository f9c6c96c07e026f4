// One pad window's handler: the remote control for one monitor station at a
// time. It holds the pad's state and reaches everything outside itself
// through its site, asking for an outbound interface at each use and keeping
// none. Every call comes from the service, one at a time, on the shell's
// thread. Destroying a handler sends nothing.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Panelkit/SystemTimeRec.h"
#include "ScreenDeck/ScreenDeck.h"

namespace kx {

class CCTVState;
class NetworkVideoSourceRec;
class SdHandlerSite;
class VidframeProtocol;
enum class DropKind;

class SdHandler final {
public:
    // The pad keeps its name for life: the service finds it by that name.
    SdHandler(SdHandlerSite* site, std::string padName);
    SdHandler(const SdHandler&) = delete;
    SdHandler& operator=(const SdHandler&) = delete;
    ~SdHandler();

    // Names derived from the pad name.
    const std::string& getName() const { return name; }
    // "VfCtrl." + name; kept, since every command to the video box looks it up.
    const std::string& getVidframeEndpointName() const { return vidframeEndpointName; }
    std::string getOutboundPinName() const; // "Outbound." + name
    // The pad's connected video box, or null (the site has logged WARN then).
    VidframeProtocol* getVidframeOutbound();
    // The pad's own store; video box pattern-type settings land here too.
    CCTVState* getCCTVState() { return cctvState.get(); }

    // Window construction.
    void initGui(const SdCreationGuiRec& rec);
    void setupConnection();

    // Display windows and info bar.
    void setActiveDisplayWindow(const char* source);
    void handleVidframeConnected();
    void handleVidframeDisconnected();

    // Widget events (cookie = pad name + "." + suffix).
    void handlePanelkitEvent(const char* source, const char* cookie);

    // Playback seek.
    void handleRelativeSeekCmd(const char* command);
    void querySeekDateTime();
    void handleDateTimeQueryValueResult(const char* text, const char* cookie,
                                        const SystemTimeRec& value);

    // Monitors.
    void addMonitorInfo(const MonitorRec& monitor);
    void changeMonitor(unsigned index);

    // Layout patterns.
    void addPattern(const char* pattern, const char* label, const char* patternType,
                    const char* patternOptions, int count, const char* const* items);
    void selectPatternAt(unsigned index);
    void applyPattern(VidframeProtocol* box, const char* pattern);
    void handleLayoutButton(const char* event);
    void getXYFromPatternType(const char* patternType, int* x, int* y);
    void handleLayoutChangeEvent(int value, const char* patternType);

    // Tours.
    void addTour(const char* tour, const char* label, int tourParam1, int tourParam2, int count,
                 const char* const* items);
    void selectTourAt(unsigned index);
    void setSelectedTour(const char* tour) { selectedTour = tour; }
    void runTour();

    // Channels and drag-and-drop.
    void addChannel(const NetworkVideoSourceRec& channel);
    virtual void handleDropData(const char* target, const char* cookie, const char* data,
                                int length);

private:
    // Widget events.
    void handlePlayModeCmd(const char* mode);
    void toggleFold();
    void openDspDialog();
    void setDspChoice(const char* text);
    void applyDspDialog();
    void pushDspSettings();
    void closeDspDialog();
    void resetDspSettings();

    // Monitors.
    void updateTitle(const MonitorRec& monitor);

    // Patterns: the option word of a pattern type's stored display setting.
    const char* throwBFrameOptionWord(const char* patternType) const;

    // Drops: places the dropped source of any kind; window is the display
    // window's name.
    void dropVideoSource(const std::string& window, DropKind kind, const char* data, int length);

    // The pattern-type setting the display-settings dialog chooses.
    static constexpr const char* kThrowBFrameSetting = "hik_throw_b_frame";

    SdHandlerSite* site; // not owned; the service outlives its handlers
    std::string name;
    std::string activeDisplay; // e.g. "D3" for the window name + ".LayoutD3"; empty: none
    SdCreationGuiRec creationRec;
    bool folded = false;
    bool vidframeConnected = false;
    std::string selectedTour;
    std::vector<MonitorRec> monitors;
    std::unique_ptr<CCTVState> cctvState;
    std::vector<std::string> tours;
    std::vector<std::string> patterns;
    SystemTimeRec seekTime;
    std::map<std::string, int, std::less<>> dspSettings;
    // Kept apart from the members above: a focus change reads the name and
    // the active display together.
    std::string vidframeEndpointName = "VfCtrl.";
};

} // namespace kx
