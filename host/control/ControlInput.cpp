// Startup scripts and single control lines.
#include "control/ControlInput.h"

#include <boost/asio/post.hpp>

#include "net/NetLog.h"
#include "shell/HostLog.h"

namespace kx::host {
namespace {

// Delivers one line and, only on success, records its names and tells the listener. Both pointers
// may be null, as a script can outlive the input that owns them; the line is then still delivered.
DeliveryResult submitTo(const std::weak_ptr<ShellConnection>& target, std::string_view line,
                        const EndpointRef& endpoint, const ControlInput::AppliedListener* applied,
                        KnownNames* names) {
    const size_t start = line.find_first_not_of(" \t");
    // Tested before the connection is locked, so a blank or comment line succeeds even when the
    // endpoint is gone.
    if (start == std::string_view::npos || line[start] == '#')
        return {};
    auto connection = target.lock();
    if (!connection)
        return {false, endpoint.text() + " is gone"};
    DeliveryResult result = connection->deliver(line);
    if (!result.ok) {
        if (names != nullptr)
            result.error = names->explain(line, result.error);
        return result;
    }
    // Names are learnt before the listener runs, so a listener that reads them already finds this
    // line's.
    if (names != nullptr)
        names->learn(line);
    if (applied != nullptr && *applied)
        (*applied)(line);
    return result;
}

// A script in progress holds only what outlives the input: the loop and a weak
// reference to the connection, which goes with the shell's teardown.
struct Script {
    boost::asio::io_context* loop; // not owned; outlives every service
    std::weak_ptr<ShellConnection> connection;
    EndpointRef endpoint;
    // Weak, so a script under way does not keep the listener or the names alive once the input is
    // destroyed.
    std::weak_ptr<ControlInput::AppliedListener> applied;
    std::weak_ptr<KnownNames> names;
    std::vector<std::string> lines;
    size_t next = 0;
    std::function<void()> done;
};

void step(const std::shared_ptr<Script>& script) {
    // With the connection gone the script ends here, and done is not called.
    if (script->connection.expired())
        return;
    if (script->next == script->lines.size()) {
        if (script->done)
            script->done();
        return;
    }
    // The number counts from 1 for the log: with next at 0 it becomes 1 and lines[0] is submitted.
    // Blank and comment lines count too.
    const size_t number = ++script->next;
    const auto applied = script->applied.lock();
    const auto names = script->names.lock();
    const DeliveryResult result = submitTo(script->connection, script->lines[number - 1],
                                           script->endpoint, applied.get(), names.get());
    if (!result.ok)
        LOG4CPLUS_ERROR(hostLogger<"Control">(), "startup line " << number << ": " << result.error);
    // Posting instead of looping lets work already queued run before the next line. The handler's
    // copy of the pointer is what keeps the script alive between turns.
    boost::asio::post(*script->loop, [script] { step(script); });
}

} // namespace

ControlInput::ControlInput(Shell& shell, const EndpointRef& endpoint)
    : shell_(shell), endpoint_(endpoint) {
    connection_ = shell_.connectToRoute(endpoint, "control input", [](const std::string& line) {
        LOG4CPLUS_DEBUG(hostLogger<"Control">(),
                        "reply " << net::commandWordForLog(line) << " dropped");
    });
}

DeliveryResult ControlInput::submit(std::string_view line) {
    return submitTo(connection_, line, endpoint_, applied_.get(), names_.get());
}

void ControlInput::runScript(std::vector<std::string> lines, std::function<void()> done) {
    auto script = std::make_shared<Script>(Script{&shell_.loop(), connection_, endpoint_, applied_,
                                                  names_, std::move(lines), 0, std::move(done)});
    // Even the first line waits for a turn of the loop, so nothing is submitted inside this call;
    // an empty script just runs done on that turn.
    boost::asio::post(shell_.loop(), [script] { step(script); });
}

} // namespace kx::host
