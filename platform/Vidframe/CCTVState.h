// A local store of the video box's data: channels by sourceId, patterns and
// tours by name, pattern-type settings by (pattern type, setting name). A
// later definition under the same name replaces the earlier one.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "Sourcebank/NetworkVideoSourceRec.h"
#include "Vidframe/CCTVStateIntf.h"

namespace kx {

// One stored pattern.
class CctvPatternRec {
public:
    // Appends the channel names, in position order (D1 first).
    void addTo(std::vector<std::string>& list) const;

    std::string pattern;
    std::string patternType;
    std::string patternOptions;
    std::vector<std::string> channels;
};

// One stored tour.
class CctvTourRec {
public:
    std::string tour;
    int tourParam1 = 0;
    int tourParam2 = 0;
    std::vector<std::string> items;
};

class CCTVState : public CCTVStateIntf {
public:
    // Results are not owned and stay valid until the next change of the store.
    virtual const CctvPatternRec* getPattern(const char* name) const = 0;
    virtual const NetworkVideoSourceRec* getChannel(const char* sourceId) const = 0;
    virtual const CctvTourRec* getTour(const char* name) const = 0;
    // Sends the target exactly one AddTour with the stored tour; false (and
    // nothing sent) for a name never stored.
    virtual bool exportTourTo(const char* tour, CCTVStateIntf* target) const = 0;
    // The value last set for the pair; 0 for a pair never set.
    virtual int GetPatternTypeConfig(const char* patternType, const char* settingName) const = 0;
    // Sends the target everything stored, as the calls that would store it
    // again: channels, patterns, tours, then settings, each in name order.
    virtual void exportTo(CCTVStateIntf* target) const = 0;
    // The first channel with this address and source number; null if none.
    virtual const NetworkVideoSourceRec* findChannelAt(const std::string& address,
                                                       int sourceNo) const = 0;
    virtual size_t channelCount() const = 0;
    virtual size_t patternCount() const = 0;
    virtual size_t tourCount() const = 0;
};

std::unique_ptr<CCTVState> Ravelin_createCCTVState();

} // namespace kx
