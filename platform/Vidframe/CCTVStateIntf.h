// The video box's store of channels, patterns, tours and pattern-type settings,
// as a set of one-way operations.
#pragma once

namespace kx {

class NetworkVideoSourceRec;

class CCTVStateIntf {
public:
    virtual ~CCTVStateIntf() = default;
    virtual void AddChannel(const NetworkVideoSourceRec& channel) = 0;
    virtual void AddChannel_SM(const NetworkVideoSourceRec& channel, char* text1, char* text2,
                               char* text3) = 0;
    // names: the channel names of the positions D1, D2, ... (count of them).
    virtual void AddPattern(const char* pattern, const char* patternType,
                            const char* patternOptions, int count, const char* const* names) = 0;
    virtual void AddTour(const char* tour, int tourParam1, int tourParam2, int count,
                         const char* const* names) = 0;
    virtual void SetPatternTypeConfig(const char* patternType, const char* settingName,
                                      int value) = 0;
};

} // namespace kx
