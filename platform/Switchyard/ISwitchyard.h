// The command shell as an endpoint sees it once connected.
#pragma once

namespace kx {

class CmdComposer;
class CmdHandler;

class ISwitchyard {
public:
    virtual ~ISwitchyard() = default;
    // A composer for the next outbound command; owned by the shell.
    virtual CmdComposer* getComposer() = 0;
    // Sends the command just finished in the composer. One-way.
    virtual void sendCmd(CmdComposer* composer) = 0;
    // The shell stops handing commands to the handler.
    virtual void detachHandler(CmdHandler* handler) = 0;
};

} // namespace kx
