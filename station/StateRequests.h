// The station's own requests, asked on a connection in place of a link:
// `@state` (its report once, then the connection closes) and `@watch` (its
// report at once and again after each change, for as long as the reader
// stays). Both carry the station's token, when it has one.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include <boost/asio/io_context.hpp>

#include "Switchyard/CmdParser.h"
#include "net/LineConnection.h"
#include "net/LoopTimer.h"
#include "station/ChangeFeed.h"

namespace kx::station {

class Station;

struct StateRequest {
    enum class Kind { State, Watch, Media };
    Kind kind;
    std::string token; // empty when none was given
};

// request holds the first line, parsed without its '@'. Nullopt when its word
// is none of "state", "watch" and "media" (MediaViewer.h); throws CmdParseError when it carries
// more than the token or a token that is not a text.
std::optional<StateRequest> readStateRequest(CmdParser& request);

// Sends the report as one line and closes once it is written.
void answerStateRequest(const Station& station, net::LineConnection& connection);

// Follows the station for one @watch connection: the report goes out at once
// and after each burst of changes, at most once per minInterval (the changes
// in between go out together). A reader that lets more than maxQueuedReports
// reports pile up unread is dropped with a WARN. Lives on the loop's thread;
// the station, the io_context and the connection outlive it.
class StateWatch {
public:
    static constexpr std::chrono::milliseconds kMinInterval{200};
    static constexpr size_t kMaxQueuedReports = 4;

    StateWatch(boost::asio::io_context& io, Station& station, net::LineConnection& connection,
               std::string label);
    StateWatch(const StateWatch&) = delete;
    StateWatch& operator=(const StateWatch&) = delete;

private:
    void changed();
    void send();

    const Station& station_;          // not owned; outlives this
    net::LineConnection& connection_; // not owned; outlives this
    const std::string label_;
    std::chrono::steady_clock::time_point lastSent_;
    net::LoopTimer holdOff_; // pending while a change waits for its turn
    Subscription subscription_;
};

} // namespace kx::station
