// The shell a pad's vf: proxy composes its replies through: each finished
// command goes out as one line on the pad's connection.
#pragma once

#include <memory>

#include "Switchyard/CmdComposer.h"
#include "Switchyard/ISwitchyard.h"
#include "net/LineConnection.h"

namespace kx::station {

// Owned by the session together with the connection it writes to.
class ConnectionShell final : public ISwitchyard {
public:
    explicit ConnectionShell(net::LineConnection* connection) : connection_(connection) {}

    CmdComposer* getComposer() override { return &composer_; }
    void sendCmd(CmdComposer* composer) override { connection_->send(composer->line()); }
    // Nothing is attached to this shell but the one proxy that uses it.
    void detachHandler(CmdHandler*) override {}

private:
    net::LineConnection* connection_; // not owned; the session keeps it alive
    CmdComposer composer_;
};

} // namespace kx::station
