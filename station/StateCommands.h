// The one adapter from decoded station commands (the "vf:" protocol) to the
// station's state, for the pads' sessions and for the state and catalogue
// files alike: each operation applied the same way wherever it comes from.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Vidframe/VidframeProtocol.h"
#include "station/StationMetrics.h"
#include "station/StationState.h"

namespace kx::station {

// Applies each decoded operation to the state with the clock's time. What
// the state does not take is handed to the subclass, which decides what it
// means: a WARN for a pad, a damaged file for the loader. The state and the
// clock outlive this.
class StateCommands : public VidframeProtocol {
public:
    // clock: unix seconds now.
    StateCommands(StationState& state, std::function<double()> clock);

    void SetConfigInt(const char* key, int value) override;
    void SetActiveLayoutPattern(const char* patternSet, const char* patternType,
                                const char* options) override;
    void SetLayoutSource(const char* patternSet, const NetworkVideoSourceRec& source) override;
    void RemoveLayoutSource(const char* patternSet, const char* position) override;
    void StopTour(const char* patternSet) override;
    void SwitchTour(const char* patternSet, const char* tour) override;
    void DoPlayCmd(const char* patternSet, const char* position, const char* mode) override;
    void PlaySeek(const char* patternSet, const char* position, const CTimestamp& time,
                  const char* mode, const char* text1, const char* text2,
                  const char* text3) override;
    void AddChannel(const NetworkVideoSourceRec& channel) override;
    void AddChannel_SM(const NetworkVideoSourceRec& channel, char* text1, char* text2,
                       char* text3) override;
    void AddPattern(const char* pattern, const char* patternType, const char* patternOptions,
                    int count, const char* const* names) override;
    void AddTour(const char* tour, int tourParam1, int tourParam2, int count,
                 const char* const* names) override;
    void SetPatternTypeConfig(const char* patternType, const char* settingName, int value) override;

protected:
    StationState& state() { return state_; }
    double now() const { return clock_(); }

    // The command names a position or tour the state does not have; nothing changed.
    virtual void notApplied(const char* operation, CommandRejection why, std::string_view name) = 0;
    // A definition refused because the catalogue is full; nothing stored.
    virtual void refused(std::string_view text) = 0;
    // Applied, with something the operator should hear of (a tour item skipped).
    virtual void warn(std::string_view text) = 0;
    // Layout reports owed to subscribers after a change; none are owed by default.
    virtual void layoutReported(const std::vector<LayoutReport>&) {}

private:
    StationState& state_; // not owned; outlives this
    std::function<double()> clock_;
};

// Unix seconds by the system clock.
double systemSeconds();

} // namespace kx::station
