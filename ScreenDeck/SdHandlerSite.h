// The way a pad handler reaches its service: the shared configuration, the
// converters and the outbound interfaces, asked for at each use and never kept.
#pragma once

namespace kx {

class AsyncSocketServiceCtrlIntf;
class PanelkitCtrlIntf;
class SdHelperIntf;
class SdPadConfig;
class UConvCtxJr;
class Uzone;
class VidframeProtocol;

class SdHandlerSite {
public:
    virtual ~SdHandlerSite() = default;
    virtual const SdPadConfig* getConfig() = 0;
    virtual UConvCtxJr* getTextConverter() = 0;
    virtual Uzone* getUtcZone() = 0;
    virtual Uzone* getLocalZone() = 0;
    // The three outbounds throw CmdProtocolAssertionException when no such
    // endpoint exists or it is not connected.
    virtual PanelkitCtrlIntf* getWdgOutbound() = 0;
    virtual SdHelperIntf* getHelperOutbound() = 0;
    virtual AsyncSocketServiceCtrlIntf* getAsOutbound() = 0;
    // Null (after a WARN line) while that video box endpoint is not connected.
    virtual VidframeProtocol* getVidframeOutboundByName(const char* endpointName) = 0;
};

} // namespace kx
