// One connection of an endpoint to the command shell: the ISwitchyard the
// endpoint composes its outbound commands with, and the door by which inbound
// lines and connection events reach its handler.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/io_context.hpp>

#include "Switchyard/CmdComposer.h"
#include "Switchyard/CmdParser.h"
#include "Switchyard/ISwitchyard.h"
#include "telemetry/HostMetrics.h"

namespace kx {
class CmdHandler;
}

namespace kx::host {

class SentLines;

// What became of one inbound line: applied, or refused with a one-line reason
// that names the command word and never its arguments (they may hold secrets).
struct DeliveryResult {
    bool ok = true;
    std::string error;
};

// Lives on the loop's thread; held by a shared_ptr (the shell's) so that posted
// work and outside holders (pins, the control input) refer to it weakly.
// sendCmd never calls the destination: the finished line is handed to the
// route on a later turn of the loop (SentLines), so a service is never
// re-entered from inside its own call. A line whose connection is gone by
// then is dropped.
class ShellConnection final : public ISwitchyard,
                              public std::enable_shared_from_this<ShellConnection> {
public:
    using Route = std::function<void(const std::string& line)>;

    // inbound: the handler inbound lines and events go to (not owned; the
    // endpoint that owns it is disconnected before it goes away); may be null
    // for a connection that only sends.
    ShellConnection(boost::asio::io_context& loop, std::string label, CmdHandler* inbound);
    ~ShellConnection() override;
    ShellConnection(const ShellConnection&) = delete;
    ShellConnection& operator=(const ShellConnection&) = delete;

    // Where the lines this connection sends go. Without a route they are dropped.
    void setRoute(Route route);
    // Counts the lines and refusals of this connection as those of the
    // service's endpoint (metrics not owned; the shell's outlive its connections).
    void countAs(HostMetrics& metrics, const std::string& service, std::string_view endpoint);

    CmdComposer* getComposer() override;
    void sendCmd(CmdComposer* composer) override;
    // The endpoint is being disconnected: no line or event reaches it any more.
    void detachHandler(CmdHandler* handler) override;

    // Parses the line and hands it to the inbound handler. Never throws: a
    // malformed line, an unknown command or an assertion of the handler comes
    // back as an error, and nothing of the command has been applied.
    DeliveryResult deliver(std::string_view line);
    // Raises a connection event (1 connected, 2 disconnected) on the handler.
    void raiseEvent(int kind);
    // The same on a later turn of the loop, in order with the lines sent.
    void postEvent(int kind);
    // For SentLines, once per line sent: the line goes to the route.
    void handOn(const std::string& line);

private:
    DeliveryResult deliverWith(CmdParser& parser, std::string_view line);
    // Out of deliver's way: its parser is big, and rarely needed.
    [[gnu::noinline]] DeliveryResult deliverNested(std::string_view line);
    // Counts the refusal and returns it.
    DeliveryResult refuse(CommandRejection why, std::string error);

    SentLines& sentLines_; // the loop's
    std::string label_;
    CmdHandler* inbound_; // not owned; null once detached
    CmdComposer composer_;
    CmdParser parser_;
    bool delivering_ = false; // inside deliver, parser_ in use
    Route route_;
    HostMetrics* metrics_ = nullptr;      // not owned; null: not counted
    CommandCounters* counters_ = nullptr; // not owned
};

} // namespace kx::host
