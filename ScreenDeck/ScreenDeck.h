// The module's exported face: its command protocol, the helper protocol it
// speaks to the host's helper service, the two records its commands carry,
// and the factories a host builds senders and services from.
#pragma once

#include <memory>
#include <string>

#include "Sourcebank/NetworkVideoSourceRec.h"
#include "Switchyard/CmdHandler.h"
#include "Switchyard/CmdOps.h"

#define KX_SCREENDECK_EXPORT __attribute__((visibility("default")))

namespace kx {

class CmdComposer;
class CmdParser;
class ICmdServiceFactory;
class ISwitchyard;

// Where and how to build a pad window.
class KX_SCREENDECK_EXPORT SdCreationGuiRec {
public:
    // Fields in wire order; parse replaces every field.
    void parse(CmdParser* parser);
    void compose(CmdComposer* composer) const;

    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    std::string hostData; // handed back to the helper service untouched
    std::string options;  // option words such as ":layout2x2:", ":use_play_panel:"
};

// One remote monitor station a pad can switch to.
class KX_SCREENDECK_EXPORT MonitorRec {
public:
    void parse(CmdParser* parser);
    void compose(CmdComposer* composer) const;
    // A name over the limit throws CmdParseError naming the command.
    void checkNames(CmdParser* parser) const;

    std::string host;
    int port = 0;
    std::string remoteArg1;
    std::string remoteArg2;
    std::string name; // shown in the monitor list and the title
};

// The operations of the module's command protocol, each once (see
// Switchyard/CmdOps.h for the form).
#define SCREENDECK_OPS(X)                                                                          \
    X(AddScreenDeckWindow, (Name, name), (Record<SdCreationGuiRec>, rec))                          \
    X(AddMonitorInfo, (Name, name), (NamedRecord<MonitorRec>, rec))                                \
    X(SetConfigStr, (Text, key), (Text, value))                                                    \
    X(SetConfigInt, (Text, key), (Int, value))                                                     \
    X(AddChannel, (Name, name), (NamedRecord<NetworkVideoSourceRec>, source))                      \
    X(AddChannel_SM, (Name, name), (NamedRecord<NetworkVideoSourceRec>, source), (OwnText, text1), \
      (OwnText, text2), (OwnText, text3))                                                          \
    /* items holds count texts (and a null after them when it comes off the wire). */              \
    X(AddPattern, (Name, name), (Name, pattern), (Text, label), (Name, patternType),               \
      (Text, patternOptions), (TrailingNames, count, items))                                       \
    X(AddTour, (Name, name), (Name, tour), (Text, label), (Int, tourParam1), (Int, tourParam2),    \
      (TrailingNames, count, items))                                                               \
    X(SetPatternOfActiveMonitor, (Name, name), (Name, pattern))                                    \
    X(SetTourOfActiveMonitor, (Name, name), (Name, tour))

// The operations of the helper protocol, each once.
#define SD_HELPER_OPS(X)                                                                           \
    /* Builds the pad window: pad name, options, two texts, rectangle, host data. */               \
    X(Helper_InitializeSdGui, (Text, name), (Text, options), (Text, text1), (Text, text2),         \
      (Int, x), (Int, y), (Int, width), (Int, height), (Text, hostData))                           \
    /* Has the shell connect the pad's video box endpoint through its outbound pin. */             \
    X(Helper_SetupVidframeConnection, (Text, name), (Text, pinName), (Text, endpointName))         \
    /* Makes a display window a drop target. */                                                    \
    X(Helper_InitializeSdDropTarget, (Text, window), (Text, text))

// The module's command protocol (prefix "sd:"). Every command but the two
// configuration ones names its pad first. The defaults forward to getDelegate.
class KX_SCREENDECK_EXPORT ScreenDeckProtocol : public CmdHandler {
public:
    // The bare interface decodes nothing: assertion "0".
    bool handleCmd(CmdParser* parser) override;
    // The bare interface has no delegate: assertion "0".
    virtual ScreenDeckProtocol* getDelegate();

    // The operations (SCREENDECK_OPS).
    SCREENDECK_OPS(KX_CMD_FORWARDING_OP)
};

// The protocol from the module to the host's helper service (prefix "sdh:").
class KX_SCREENDECK_EXPORT SdHelperIntf : public CmdHandler {
public:
    // The bare interface has no delegate: assertion "0".
    virtual SdHelperIntf* getDelegate();

    // The operations (SD_HELPER_OPS).
    SD_HELPER_OPS(KX_CMD_FORWARDING_OP)
};

// Composing and decoding proxies. The prefix must not be null; the delegate
// may be null for a proxy used only for sending.
KX_SCREENDECK_EXPORT std::unique_ptr<ScreenDeckProtocol>
ScreenDeck_createScreenDeckProtocolImpl(ISwitchyard* shell, ScreenDeckProtocol* delegate,
                                        const char* prefix);
KX_SCREENDECK_EXPORT std::unique_ptr<SdHelperIntf>
ScreenDeck_createSdHelperIntfImpl(ISwitchyard* shell, SdHelperIntf* delegate, const char* prefix);

// The service factory of the class "ScreenDeck".
KX_SCREENDECK_EXPORT std::unique_ptr<ICmdServiceFactory>
ScreenDeck_createScreenDeckServiceFactory();

} // namespace kx

// The entry the host's loader resolves by name; the caller owns the result.
extern "C" KX_SCREENDECK_EXPORT kx::ICmdServiceFactory* ScreenDeck_createServiceFactory();
