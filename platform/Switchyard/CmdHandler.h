// The base of every protocol interface, and the events the shell raises on it.
#pragma once

namespace kx {

class CmdParser;

enum CmdEventKind : int {
    kCmdEventConnected = 1,
    kCmdEventDisconnected = 2,
};

class ICmdEvent {
public:
    virtual ~ICmdEvent() = default;
    // 1 = connected, 2 = disconnected; other kinds may come and are ignored.
    virtual int getKind() const = 0;
};

class CmdHandler {
public:
    virtual ~CmdHandler() = default;
    // Decodes one command and applies it. Returns false when the command is
    // not for this handler. Throws CmdParseError when the command does not
    // decode; nothing of it is applied then.
    virtual bool handleCmd(CmdParser* parser) = 0;
    // Connection events; the default takes none.
    virtual bool handleEvent(ICmdEvent* event);
};

} // namespace kx
