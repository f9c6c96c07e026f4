// Default bodies of the module's command protocol: every command forwards to
// getDelegate(), which the bare interface does not have, so an object that
// neither supplies a delegate nor overrides a command ends in assertion "0".
#include "ScreenDeck/ScreenDeck.h"

#include "ScreenDeck/SdAssert.h"

namespace kx {

bool ScreenDeckProtocol::handleCmd(CmdParser*) { SD_ASSERT_FAIL(0); }

ScreenDeckProtocol* ScreenDeckProtocol::getDelegate() { SD_ASSERT_FAIL(0); }

void ScreenDeckProtocol::AddScreenDeckWindow(const char* name, const SdCreationGuiRec& rec) {
    getDelegate()->AddScreenDeckWindow(name, rec);
}

void ScreenDeckProtocol::AddMonitorInfo(const char* name, const MonitorRec& rec) {
    getDelegate()->AddMonitorInfo(name, rec);
}

void ScreenDeckProtocol::SetConfigStr(const char* key, const char* value) {
    getDelegate()->SetConfigStr(key, value);
}

void ScreenDeckProtocol::SetConfigInt(const char* key, int value) {
    getDelegate()->SetConfigInt(key, value);
}

void ScreenDeckProtocol::AddChannel(const char* name, const NetworkVideoSourceRec& source) {
    getDelegate()->AddChannel(name, source);
}

void ScreenDeckProtocol::AddChannel_SM(const char* name, const NetworkVideoSourceRec& source,
                                       char* text1, char* text2, char* text3) {
    getDelegate()->AddChannel_SM(name, source, text1, text2, text3);
}

void ScreenDeckProtocol::AddPattern(const char* name, const char* pattern, const char* label,
                                    const char* patternType, const char* patternOptions, int count,
                                    const char* const* items) {
    getDelegate()->AddPattern(name, pattern, label, patternType, patternOptions, count, items);
}

void ScreenDeckProtocol::AddTour(const char* name, const char* tour, const char* label,
                                 int tourParam1, int tourParam2, int count,
                                 const char* const* items) {
    getDelegate()->AddTour(name, tour, label, tourParam1, tourParam2, count, items);
}

void ScreenDeckProtocol::SetPatternOfActiveMonitor(const char* name, const char* pattern) {
    getDelegate()->SetPatternOfActiveMonitor(name, pattern);
}

void ScreenDeckProtocol::SetTourOfActiveMonitor(const char* name, const char* tour) {
    getDelegate()->SetTourOfActiveMonitor(name, tour);
}

} // namespace kx
