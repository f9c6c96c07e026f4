// The host's side of a station's @watch feed.
#include "services/StationWatch.h"

#include <algorithm>

#include "Switchyard/CmdParser.h"
#include "net/HostPort.h"
#include "net/LinkLine.h"
#include "net/NetLog.h"
#include "services/StationRequest.h"
#include "shell/HostLog.h"

namespace kx::host {
namespace {

// Follows one station's state reports and tells the listener each change in how the link stands.
// The path runs from follow through connect and onConnect to onLine, where a JSON object makes the
// state "up". Failures go through lose, which tells the new state and arms a timer that dials
// again. The told state is also read back, as the next failure is named by what came before it.
log4cplus::Logger& watchLog() { return hostLogger<"Sockets">(); }

} // namespace

StationWatch::StationWatch(boost::asio::io_context& io, Listener listener, Options options)
    : listener_(std::move(listener)), options_(std::move(options)),
      retryDelay_(options_.firstRetryDelay), connector_(io), attemptTimer_(io), retryTimer_(io),
      guard_(io) {}

StationWatch::~StationWatch() { stop(); }

void StationWatch::follow(const std::optional<CmdHost>& address) {
    if (address.has_value() == address_.has_value() &&
        (!address || sameStation(*address, *address_)))
        return;
    stop();
    address_ = address;
    // A delay grown on the old station must not slow the retries of the new one.
    retryDelay_ = options_.firstRetryDelay;
    if (!address_) {
        tell("none", "");
        return;
    }
    tell("connecting", "");
    connect();
}

void StationWatch::connect() {
    // Runs on after the connection is made, until the first report comes. A station that accepts
    // but stays silent is thus given up as well, by default after 3000 ms.
    attemptTimer_.start(options_.connectTimeout, [this] { lose("unreachable", "no answer"); });
    const auto port = static_cast<uint16_t>(address_->port);
    connector_.start(address_->host, port,
                     options_.trust ? options_.trust->find(address_->host, port) : nullptr,
                     [this](std::optional<net::LineStream> stream, const std::string& why) {
                         onConnect(std::move(stream), why);
                     });
}

void StationWatch::onConnect(std::optional<net::LineStream> stream, const std::string& why) {
    if (!stream) {
        lose("unreachable", why);
        return;
    }
    net::LineConnectionLimits limits;
    limits.maxLineLength = CmdParser::kMaxLineLength;
    connection_ = net::LineConnection::create(std::move(*stream), "station watch", limits);
    connection_->start(this);
    connection_->send(stationRequestLine("watch", address_->remoteArg1));
}

void StationWatch::onLine(net::LineConnection& connection, std::string_view line) {
    if (&connection != connection_.get())
        return;
    if (net::isLinkLine(line)) {
        lose("refused", stationRefusal(line));
        return;
    }
    // Parses without throwing: broken text gives a discarded value, which fails the object test
    // just as an array or a number does.
    nlohmann::json report = nlohmann::json::parse(line, nullptr, false);
    if (!report.is_object()) {
        lose("refused", "a state report that is not JSON");
        return;
    }
    // Only a report resets the delay. A station that accepts and then closes without one is still
    // asked at growing intervals.
    attemptTimer_.cancel();
    retryDelay_ = options_.firstRetryDelay;
    tell("up", "", std::move(report));
}

void StationWatch::onClosed(net::LineConnection& connection, std::string_view reason) {
    if (&connection != connection_.get())
        return;
    // The reason is copied because lose stops the connection before it uses the text.
    lose(state_.state == "up" ? "offline" : "unreachable", std::string(reason));
}

void StationWatch::lose(std::string state, std::string reason) {
    stop();
    // A station that went away stays "offline" while it cannot be reached.
    if (state_.state == "offline" && state == "unreachable")
        state = "offline";
    // Retries that fail the same way again are not logged, so a station that stays away does not
    // fill the log.
    if (state != state_.state || reason != state_.reason)
        LOG4CPLUS_INFO(watchLog(),
                       "station " << net::formatHostPort(
                                         {address_->host, static_cast<uint16_t>(address_->port)})
                                  << ": " << state << (reason.empty() ? "" : " (" + reason + ")"));
    // Chosen before tell, which moves state away, and before the doubling below. With the
    // defaults, losses in a row wait 250, 500, 1000, 2000 and then 2000 ms again.
    const auto delay = state == "refused" ? options_.refusedRetryDelay : retryDelay_;
    tell(std::move(state), std::move(reason));
    retryDelay_ = std::min(retryDelay_ * 2, options_.maxRetryDelay);
    // Dials without telling "connecting", so the last state stands between attempts and "offline"
    // can outlast them.
    retryTimer_.start(delay, [this] { connect(); });
}

void StationWatch::stop() {
    attemptTimer_.cancel();
    retryTimer_.cancel();
    connector_.cancel();
    if (connection_ != nullptr) {
        connection_->close();
        connection_.reset();
    }
}

void StationWatch::tell(std::string state, std::string reason, nlohmann::json report) {
    // Callers that pass no report store null, so an old document does not outlive the "up" state.
    state_ = {std::move(state), std::move(reason), std::move(report)};
    if (listener_)
        listener_(state_);
}

} // namespace kx::host
