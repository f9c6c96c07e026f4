// @state and @watch: the station's report, once or as it changes.
#include "station/StateRequests.h"

#include <log4cplus/loggingmacros.h>

#include "net/LinkLine.h"
#include "station/Station.h"
#include "station/StationLog.h"
#include "station/StationReport.h"

namespace kx::station {

// Reads a state request from a connection's first line and sends the station's report in answer.
// readStateRequest turns the line into a kind and a token, without comparing the token with the
// station's; answerStateRequest sends one report and finishes the connection. StateWatch sends a
// report when built and again as its subscription calls changed(), which either sends at once or
// arms holdOff_ so that reports stay 200 ms apart.
std::optional<StateRequest> readStateRequest(CmdParser& request) {
    const std::string word = request.getCmdWord();
    StateRequest asked;
    if (word == "state")
        asked.kind = StateRequest::Kind::State;
    else if (word == "watch")
        asked.kind = StateRequest::Kind::Watch;
    else if (word == "media")
        asked.kind = StateRequest::Kind::Media;
    else
        return std::nullopt;
    if (request.remaining() > 0)
        asked.token = request.getStr();
    if (request.remaining() > 0)
        throw CmdParseError("@" + word + " takes at most the token");
    return asked;
}

void answerStateRequest(const Station& station, net::LineConnection& connection) {
    connection.finish(reportLine(station.readersReport()));
}

StateWatch::StateWatch(boost::asio::io_context& io, Station& station,
                       net::LineConnection& connection, std::string label)
    : station_(station), connection_(connection), label_(std::move(label)), holdOff_(io),
      subscription_(station.watch([this] { changed(); })) {
    send();
}

void StateWatch::changed() {
    if (holdOff_.isPending())
        return; // the report it sends will hold this change too
    const auto since = std::chrono::steady_clock::now() - lastSent_;
    if (since >= kMinInterval) {
        send();
        return;
    }
    // With the last report 50 ms ago the timer gets 150 ms. The wait is rounded up because send()
    // does not test the interval itself, so a shorter one would send too early.
    holdOff_.start(std::chrono::ceil<std::chrono::milliseconds>(kMinInterval - since),
                   [this] { send(); });
}

void StateWatch::send() {
    if (!connection_.isOpen())
        return;
    // The new report's own size sets the bound: for a line of 999 bytes, the reader is dropped
    // once more than 4000 bytes are waiting.
    const std::string line = reportLine(station_.readersReport());
    // A reader that does not keep up gets no growing backlog: it is let go,
    // and may ask again.
    if (connection_.bufferedOutput() > kMaxQueuedReports * (line.size() + 1)) {
        LOG4CPLUS_WARN(stationLogger(), label_ << ": reads its state reports too slowly; dropped");
        // Ends the subscription first, so that no later change brings a report after the error
        // line.
        subscription_.reset();
        connection_.finish(net::composeLinkError("too slow to read the reports"));
        return;
    }
    lastSent_ = std::chrono::steady_clock::now();
    connection_.send(line);
}

} // namespace kx::station
