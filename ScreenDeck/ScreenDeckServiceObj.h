// The ScreenDeck service: the one object through which the module is reached.
// It owns its endpoints and pad handlers (through its attribute map), the pad
// configuration and three converters; it receives the module protocol, the
// widget service's events and the video boxes' events, and routes each to the
// pad it names; and it is the site through which the pads reach outward.
// Every call comes from the shell, one at a time, on the shell's thread.
#pragma once

#include <memory>

#include "Basekit/NameIndex.h"
#include "Basekit/UConvCtxJr.h"
#include "Basekit/Uzone.h"
#include "Panelkit/PanelkitCtrlIntf.h"
#include "ScreenDeck/ScreenDeck.h"
#include "ScreenDeck/SdHandlerSite.h"
#include "ScreenDeck/SdPadConfig.h"
#include "Switchyard/CmdService.h"
#include "Switchyard/SwitchyardJr.h"
#include "Vidframe/VidframeProtocol.h"

namespace kx {

class ScreenDeckAsCtrl;
class ScreenDeckHelperCtrl;
class ScreenDeckVidframeCtrl;
class ScreenDeckWdgCtrl;
class SdHandler;

class ScreenDeckServiceObj final : public CmdService,
                                   public ScreenDeckProtocol,
                                   public PanelkitCtrlIntf,
                                   public VidframeProtocol,
                                   public SdHandlerSite {
public:
    // The shell passes itself; the service does not use it. Throws what the
    // platform throws for a converter it cannot make.
    explicit ScreenDeckServiceObj(ISwitchyard* shell);
    ~ScreenDeckServiceObj() override;

    // The endpoint kind follows the start of the name; the first request
    // makes it, later ones return it. Other names: "Undefined endpoint".
    ServiceEndpoint* createEndpoint(const char* name) override;

    // ScreenDeckProtocol. AddChannel_SM keeps the interface's default, which
    // ends in its getDelegate's assertion "0".
    void AddScreenDeckWindow(const char* name, const SdCreationGuiRec& rec) override;
    void AddMonitorInfo(const char* name, const MonitorRec& rec) override;
    void SetConfigStr(const char* key, const char* value) override;
    // Serves both the module protocol and the video box protocol.
    void SetConfigInt(const char* key, int value) override;
    void AddChannel(const char* name, const NetworkVideoSourceRec& source) override;
    void AddPattern(const char* name, const char* pattern, const char* label,
                    const char* patternType, const char* patternOptions, int count,
                    const char* const* items) override;
    void AddTour(const char* name, const char* tour, const char* label, int tourParam1,
                 int tourParam2, int count, const char* const* items) override;
    void SetPatternOfActiveMonitor(const char* name, const char* pattern) override;
    void SetTourOfActiveMonitor(const char* name, const char* tour) override;
    // The video box face's operations of the same names keep their defaults;
    // named here so that the overrides above do not hide them.
    using VidframeProtocol::AddChannel;
    using VidframeProtocol::AddPattern;
    using VidframeProtocol::AddTour;

    // PanelkitCtrlIntf: the widget events the pads subscribe to.
    void OnEvent(const char* source, const char* cookie) override;
    void DateTimePicker_QueryValueResult(const char* picker, const char* cookie,
                                         const SystemTimeRec& value, const char* text) override;
    void DragDrop_DropData(const char* target, const char* cookie, const char* data,
                           int length) override;
    void ComboBox_ItemChange(const char* list, int index, const char* text,
                             const char* cookie) override;

    // VidframeProtocol: layout changes of a pad's video box.
    void OnDisplayEvent(int value, const char* patternType, const char* cookie) override;

    // SdHandlerSite.
    const SdPadConfig* getConfig() override { return &config; }
    UConvCtxJr* getTextConverter() override { return textConverter.get(); }
    Uzone* getUtcZone() override { return utcZone.get(); }
    Uzone* getLocalZone() override { return localZone.get(); }
    PanelkitCtrlIntf* getWdgOutbound() override;
    SdHelperIntf* getHelperOutbound() override;
    AsyncSocketServiceCtrlIntf* getAsOutbound() override;
    VidframeProtocol* getVidframeOutboundByName(const char* endpointName) override;

    // Lookups of pads. getScreenDeckAssert logs ERROR and throws "sd" for a
    // name no pad has; the other two log WARN and give null for a missing pad,
    // and give null silently for a text without a full stop.
    SdHandler* getScreenDeckAssert(const char* name);
    SdHandler* getHandlerByCookie(const char* cookie);
    SdHandler* getHandlerByEndpointName(const char* endpointName);

    // Connection notices of a video box endpoint: its "vf:" entry exists
    // exactly while it is connected.
    void handleVidframeEndpointConnected(ScreenDeckVidframeCtrl* endpoint);
    void handleVidframeEndpointDisconnected(ScreenDeckVidframeCtrl* endpoint);

private:
    // The endpoints that become the pads' outbounds record themselves.
    friend class ScreenDeckAsCtrl;
    friend class ScreenDeckHelperCtrl;
    friend class ScreenDeckWdgCtrl;

    // Pads are kept under "Sd:" + pad name; connected video box endpoints,
    // not owned, under "vf:" + endpoint name.
    static constexpr const char* kHandlerKeyPrefix = "Sd:";
    static constexpr const char* kConnectedVidframeKeyPrefix = "vf:";

    template <class Endpoint, class... Args>
    ServiceEndpoint* findOrMakeEndpoint(const char* name, const char* keyPrefix,
                                        const Args&... args);

    SdPadConfig config;
    std::unique_ptr<UConvCtxJr> textConverter; // "big5": texts of dropped records
    std::unique_ptr<Uzone> utcZone;            // "GMT+0:00": times of dropped alarms
    std::unique_ptr<Uzone> localZone;          // the default zone: picked seek times
    // The pads of the attribute map by their names, found there in one
    // memory trip or two: every widget event looks its pad up, with
    // thousands of pads. Declared first, so it outlives them.
    NameIndex<SdHandler, NameGetter> handlers;
    VariantAttributeMap attributes;
    // The newest endpoint of each outbound kind; not owned (the map owns it);
    // null until one is made.
    ScreenDeckHelperCtrl* epHelperCtrl = nullptr;
    ScreenDeckWdgCtrl* epWdgCtrl = nullptr;
    ScreenDeckAsCtrl* epAsCtrl = nullptr;
};

} // namespace kx
