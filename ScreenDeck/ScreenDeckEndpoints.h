// The service's five endpoint classes, one per protocol it speaks through the
// shell. Each is owned by its service's attribute map and lives as long as
// the service; each keeps a plain pointer to the service that made it.
#pragma once

#include <memory>
#include <string>

#include "Panelkit/PanelkitCtrlIntf.h"
#include "ScreenDeck/ScreenDeck.h"
#include "ScreenDeck/SdAssert.h"
#include "Switchyard/AsyncSocketServiceCtrlIntf.h"
#include "Switchyard/SwitchyardJr.h"
#include "Vidframe/VidframeProtocol.h"

namespace kx {

class ScreenDeckServiceObj;

// Default command prefixes of the shell-connected endpoints.
inline constexpr char kCtrlPrefix[] = "sd:";
inline constexpr char kHelperCtrlPrefix[] = "sdh:";
inline constexpr char kVidframeCtrlPrefix[] = "vf:";
inline constexpr char kAsCtrlPrefix[] = "as:";

// The one rule by which four of the five endpoints connect through the shell:
// a composing proxy made by makeProxy with the given prefix (null: the
// default) whose decoded commands land on the endpoint's own protocol face.
template <class Base, auto makeProxy, const char* defaultPrefix>
class ShellConnectedEndpointT : public Base {
public:
    // Fails with "Already connected" while connected; nothing changes then.
    void shellConnectEx(ISwitchyard* newShell, const char* prefix) override {
        if (this->protocol != nullptr)
            SD_ASSERT_FAIL(protocol == 0 && "Already connected");
        // Made before any member changes, so a failing factory leaves the
        // endpoint as it was.
        auto proxy =
            makeProxy(newShell, this->getInbound(), prefix != nullptr ? prefix : defaultPrefix);
        this->shell = newShell;
        this->impl = std::move(proxy);
        this->protocol = this->impl.get();
    }
};

// Inbound ScreenDeckProtocol: decoded commands go through getDelegate to the
// service's protocol face.
class ScreenDeckCtrl final
    : public ShellConnectedEndpointT<SimpleEndpointBaseT<ScreenDeckProtocol>,
                                     &ScreenDeck_createScreenDeckProtocolImpl, kCtrlPrefix> {
public:
    explicit ScreenDeckCtrl(ScreenDeckServiceObj* service) : service(service) {}
    ScreenDeckProtocol* getDelegate() override;

private:
    ScreenDeckServiceObj* service; // not owned; outlives this
};

// Outbound to the helper service. Its protocol face keeps the interface's
// getDelegate, so an inbound helper command ends in assertion "0".
class ScreenDeckHelperCtrl final
    : public ShellConnectedEndpointT<SimpleEndpointBaseT<SdHelperIntf>,
                                     &ScreenDeck_createSdHelperIntfImpl, kHelperCtrlPrefix> {
public:
    // Becomes the service's helper endpoint (the newest one made).
    explicit ScreenDeckHelperCtrl(ScreenDeckServiceObj* service);
};

// The widget service, connected peer to peer (the platform's shellConnectEx):
// the widget service's calls reach this face and go on to the service's.
class ScreenDeckWdgCtrl final : public SimpleEndpointBaseT<PanelkitCtrlIntf> {
public:
    // Becomes the service's widget endpoint (the newest one made).
    explicit ScreenDeckWdgCtrl(ScreenDeckServiceObj* service);
    PanelkitCtrlIntf* getDelegate() override;

private:
    ScreenDeckServiceObj* service; // not owned; outlives this
};

// One video box, named "VfCtrl." + pad name for the module's own pads. Its
// connection notices keep the service's "vf:" entry; layout events and
// pattern-type settings from the box go to the pad of that name.
class ScreenDeckVidframeCtrl final
    : public ShellConnectedEndpointT<ConnectionManagedEndpointBaseT<VidframeProtocol>,
                                     &Ravelin_createVidframeProtocolImpl, kVidframeCtrlPrefix> {
public:
    ScreenDeckVidframeCtrl(ScreenDeckServiceObj* service, const char* name)
        : service(service), name(name) {}

    const std::string& getName() const { return name; }

    void onConnected() override;
    void onDisconnected() override;
    void OnDisplayEvent(int value, const char* patternType, const char* cookie) override;
    void SetPatternTypeConfig(const char* patternType, const char* settingName, int value) override;
    void SetConfigInt(const char* key, int value) override;

private:
    ScreenDeckServiceObj* service; // not owned; outlives this
    const std::string name;
};

// Outbound to the asynchronous socket service; its notices do nothing.
class ScreenDeckAsCtrl final
    : public ShellConnectedEndpointT<ConnectionManagedEndpointBaseT<AsyncSocketServiceCtrlIntf>,
                                     &Switchyard_createAsyncSocketServiceCtrlIntfImpl,
                                     kAsCtrlPrefix> {
public:
    // Becomes the service's socket endpoint (the newest one made).
    explicit ScreenDeckAsCtrl(ScreenDeckServiceObj* service);
};

} // namespace kx
