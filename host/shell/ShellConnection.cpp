// Posting of outbound lines and checked delivery of inbound ones.
#include "shell/ShellConnection.h"

#include "Basekit/AssertionException.h"
#include "Switchyard/CmdHandler.h"
#include "Switchyard/CmdParser.h"
#include "net/NetLog.h"
#include "shell/HostLog.h"
#include "shell/SentLines.h"

namespace kx::host {
namespace {

// Carries one endpoint's lines and events in both directions. Outbound, sendCmd puts a finished
// line into the loop's shared SentLines, and a later turn brings it back through handOn to the
// route. Inbound, deliver parses a line and passes it to the handler; the failures it reports
// leave through refuse, which counts them and returns the reason. Posted events share the queue
// with the lines, and raiseEvent wraps their kind in the small event class here. Once
// detachHandler has run, inbound lines are refused and events ignored.
class ConnectionEvent final : public ICmdEvent {
public:
    explicit ConnectionEvent(int kind) : kind_(kind) {}
    int getKind() const override { return kind_; }

private:
    int kind_;
};

} // namespace

ShellConnection::ShellConnection(boost::asio::io_context& loop, std::string label,
                                 CmdHandler* inbound)
    : sentLines_(boost::asio::use_service<SentLines>(loop)), label_(std::move(label)),
      inbound_(inbound) {}

ShellConnection::~ShellConnection() = default;

void ShellConnection::setRoute(Route route) { route_ = std::move(route); }

void ShellConnection::countAs(HostMetrics& metrics, const std::string& service,
                              std::string_view endpoint) {
    metrics_ = &metrics;
    // Endpoints of one kind share their counters: commands() cuts pad.3 and pad.4 both to pad.
    counters_ = &metrics.commands(service, endpoint);
}

DeliveryResult ShellConnection::refuse(CommandRejection why, std::string error) {
    if (metrics_ != nullptr)
        metrics_->rejected(why).Increment();
    return {false, std::move(error)};
}

CmdComposer* ShellConnection::getComposer() { return &composer_; }

void ShellConnection::sendCmd(CmdComposer* composer) {
    if (composer == nullptr || !composer->isComplete())
        return;
    // Counted when queued, so a line dropped later for want of a route still counts as sent.
    if (counters_ != nullptr)
        counters_->sent.Increment();
    // Held weakly: nothing is handed on once this is gone.
    sentLines_.add(weak_from_this(), 0, composer->line());
}

// kind must not be 0, which marks a line in SentLines.
void ShellConnection::postEvent(int kind) { sentLines_.add(weak_from_this(), kind, {}); }

void ShellConnection::handOn(const std::string& line) {
    if (route_)
        route_(line);
    else
        LOG4CPLUS_DEBUG(hostLogger<"Shell">(),
                        label_ << ": no route for " << net::commandWordForLog(line));
}

void ShellConnection::detachHandler(CmdHandler*) { inbound_ = nullptr; }

DeliveryResult ShellConnection::deliver(std::string_view line) {
    // Counted before the check for a handler, so refused lines are among the received ones too.
    if (counters_ != nullptr)
        counters_->received.Increment();
    if (inbound_ == nullptr)
        return refuse(CommandRejection::NotConnected,
                      label_ + ": not connected, " + net::commandWordForLog(line) + " dropped");
    // The connection's own parser keeps its buffers from line to line; a
    // line delivered from inside a handler's call gets one of its own.
    if (delivering_)
        return deliverNested(line);
    delivering_ = true;
    DeliveryResult result = deliverWith(parser_, line);
    delivering_ = false;
    return result;
}

// delivering_ is left as it is, so a line nested deeper comes here too and gets a parser of its
// own.
DeliveryResult ShellConnection::deliverNested(std::string_view line) {
    CmdParser parser;
    return deliverWith(parser, line);
}

// The two try blocks tell apart where a CmdParseError arises: out of parse the line is malformed,
// out of handleCmd the command does not decode. A false from handleCmd means an unknown command.
DeliveryResult ShellConnection::deliverWith(CmdParser& parser, std::string_view line) {
    try {
        parser.parse(line);
    } catch (const CmdParseError& e) {
        return refuse(CommandRejection::Malformed,
                      label_ + ": malformed command: " + net::escapeForLog(e.what()));
    }
    // Messages are built only on failure or when DEBUG is on.
    auto word = [&parser] { return net::escapeForLog(parser.getCmdWord()); };
    try {
        if (!inbound_->handleCmd(&parser))
            return refuse(CommandRejection::UnknownCommand, label_ + ": unknown command " + word());
    } catch (const CmdParseError& e) {
        return refuse(CommandRejection::Undecodable,
                      label_ + ": " + word() + " does not decode: " + net::escapeForLog(e.what()));
    } catch (const AssertionException& e) {
        return refuse(CommandRejection::Assertion, label_ + ": " + word() + " failed: assertion " +
                                                       net::escapeForLog(e.getText()) + " (" +
                                                       e.getSourceFile() + ":" +
                                                       std::to_string(e.getLine()) + ")");
    }
    LOG4CPLUS_DEBUG(hostLogger<"Shell">(), label_ << ": " << word());
    return {};
}

void ShellConnection::raiseEvent(int kind) {
    if (inbound_ == nullptr)
        return;
    // The event lives on the stack, so the handler may use the pointer only during the call.
    ConnectionEvent event(kind);
    try {
        inbound_->handleEvent(&event);
    } catch (const AssertionException& e) {
        LOG4CPLUS_ERROR(hostLogger<"Shell">(), label_ << ": event " << kind << " failed: assertion "
                                                      << net::escapeForLog(e.getText()));
    }
}

} // namespace kx::host
