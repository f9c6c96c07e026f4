// Default bodies of the video box's protocol, its CCTVStateIntf side included:
// every operation forwards to getDelegate(), which the bare interface does not have.
#include "Vidframe/VidframeProtocol.h"

#include "Switchyard/SwitchyardAssertionException.h"

namespace kx {

// The bare interface decodes nothing; a proxy overrides this.
bool VidframeProtocol::handleCmd(CmdParser*) { return false; }

VidframeProtocol* VidframeProtocol::getDelegate() {
    throw CmdProtocolAssertionException("0", "VidframeProtocol", __LINE__);
}

void VidframeProtocol::SetConfigInt(const char* key, int value) {
    getDelegate()->SetConfigInt(key, value);
}

void VidframeProtocol::SetEvent(const char* patternSet, const char* eventName, const char* cookie) {
    getDelegate()->SetEvent(patternSet, eventName, cookie);
}

void VidframeProtocol::OnDisplayEvent(int value, const char* patternType, const char* cookie) {
    getDelegate()->OnDisplayEvent(value, patternType, cookie);
}

void VidframeProtocol::SetActiveLayoutPattern(const char* patternSet, const char* patternType,
                                              const char* options) {
    getDelegate()->SetActiveLayoutPattern(patternSet, patternType, options);
}

void VidframeProtocol::SetLayoutSource(const char* patternSet,
                                       const NetworkVideoSourceRec& source) {
    getDelegate()->SetLayoutSource(patternSet, source);
}

void VidframeProtocol::RemoveLayoutSource(const char* patternSet, const char* position) {
    getDelegate()->RemoveLayoutSource(patternSet, position);
}

void VidframeProtocol::StopTour(const char* patternSet) { getDelegate()->StopTour(patternSet); }

void VidframeProtocol::SwitchTour(const char* patternSet, const char* tour) {
    getDelegate()->SwitchTour(patternSet, tour);
}

void VidframeProtocol::DoPlayCmd(const char* patternSet, const char* position, const char* mode) {
    getDelegate()->DoPlayCmd(patternSet, position, mode);
}

void VidframeProtocol::PlaySeek(const char* patternSet, const char* position,
                                const CTimestamp& time, const char* mode, const char* text1,
                                const char* text2, const char* text3) {
    getDelegate()->PlaySeek(patternSet, position, time, mode, text1, text2, text3);
}

void VidframeProtocol::AddChannel(const NetworkVideoSourceRec& channel) {
    getDelegate()->AddChannel(channel);
}

void VidframeProtocol::AddChannel_SM(const NetworkVideoSourceRec& channel, char* text1, char* text2,
                                     char* text3) {
    getDelegate()->AddChannel_SM(channel, text1, text2, text3);
}

void VidframeProtocol::AddPattern(const char* pattern, const char* patternType,
                                  const char* patternOptions, int count, const char* const* names) {
    getDelegate()->AddPattern(pattern, patternType, patternOptions, count, names);
}

void VidframeProtocol::AddTour(const char* tour, int tourParam1, int tourParam2, int count,
                               const char* const* names) {
    getDelegate()->AddTour(tour, tourParam1, tourParam2, count, names);
}

void VidframeProtocol::SetPatternTypeConfig(const char* patternType, const char* settingName,
                                            int value) {
    getDelegate()->SetPatternTypeConfig(patternType, settingName, value);
}

} // namespace kx
