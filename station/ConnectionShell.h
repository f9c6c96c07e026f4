// The shell a pad's vf: proxy composes its replies through: each finished
// command goes out as one line on the pad's connection.
#pragma once

#include "Switchyard/CmdComposer.h"
#include "Switchyard/ISwitchyard.h"
#include "net/LineConnection.h"

namespace kx::station {

// Owned by the session together with the connection it writes to. The
// composer is the station's, shared by every shell on its loop: a reply is
// composed and queued on its connection in one go, so no two use it at once,
// and an idle pad keeps no buffer of its own for its replies.
class ConnectionShell final : public ISwitchyard {
public:
    ConnectionShell(net::LineConnection* connection, CmdComposer& composer)
        : connection_(connection), composer_(composer) {}

    CmdComposer* getComposer() override { return &composer_; }
    void sendCmd(CmdComposer* composer) override { connection_->send(composer->line()); }
    // Nothing is attached to this shell but the one proxy that uses it.
    void detachHandler(CmdHandler*) override {}

private:
    net::LineConnection* connection_; // not owned; the session keeps it alive
    CmdComposer& composer_;           // the station's; outlives this
};

} // namespace kx::station
