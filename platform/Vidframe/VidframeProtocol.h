// The video display box's protocol (prefix "vf:"). The first argument of each
// display operation names the box's pattern set; positions are D1 to D16.
#pragma once

#include <memory>

#include "Basekit/CTimestamp.h"
#include "Sourcebank/NetworkVideoSourceRec.h"
#include "Switchyard/CmdHandler.h"
#include "Vidframe/CCTVStateIntf.h"

namespace kx {

class ISwitchyard;

class VidframeProtocol : public CmdHandler, public CCTVStateIntf {
public:
    bool handleCmd(CmdParser* parser) override;
    // The object the default operations forward to; the default has none and
    // throws CmdProtocolAssertionException "0".
    virtual VidframeProtocol* getDelegate();

    virtual void SetConfigInt(const char* key, int value);
    // After "LayoutChange", every layout change of the set is reported as
    // OnDisplayEvent(value, new pattern type, cookie).
    virtual void SetEvent(const char* patternSet, const char* eventName, const char* cookie);
    virtual void OnDisplayEvent(int value, const char* patternType, const char* cookie);
    virtual void SetActiveLayoutPattern(const char* patternSet, const char* patternType,
                                        const char* options);
    // The source's sourceId names the position.
    virtual void SetLayoutSource(const char* patternSet, const NetworkVideoSourceRec& source);
    virtual void RemoveLayoutSource(const char* patternSet, const char* position);
    virtual void StopTour(const char* patternSet);
    virtual void SwitchTour(const char* patternSet, const char* tour);
    virtual void DoPlayCmd(const char* patternSet, const char* position, const char* mode);
    virtual void PlaySeek(const char* patternSet, const char* position, const CTimestamp& time,
                          const char* mode, const char* text1, const char* text2,
                          const char* text3);

    // CCTVStateIntf, forwarding like the rest.
    void AddChannel(const NetworkVideoSourceRec& channel) override;
    void AddChannel_SM(const NetworkVideoSourceRec& channel, char* text1, char* text2,
                       char* text3) override;
    void AddPattern(const char* pattern, const char* patternType, const char* patternOptions,
                    int count, const char* const* names) override;
    void AddTour(const char* tour, int tourParam1, int tourParam2, int count,
                 const char* const* names) override;
    void SetPatternTypeConfig(const char* patternType, const char* settingName, int value) override;
};

// The composing and decoding proxy: calls on it become "vf:" commands through
// the shell; commands handed to its handleCmd are applied to the delegate
// (which may be null for a proxy used only for sending).
std::unique_ptr<VidframeProtocol> Ravelin_createVidframeProtocolImpl(ISwitchyard* shell,
                                                                     VidframeProtocol* delegate,
                                                                     const char* prefix);

} // namespace kx
