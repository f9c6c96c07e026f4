// A connection to the station: the link handshake, then every vf: command of
// the pad applied to the station's state, each one whole or not at all.
#include "station/PadSession.h"

#include <vector>

#include <log4cplus/loggingmacros.h>

#include "Basekit/AssertionException.h"
#include "net/LinkLine.h"
#include "net/NetLog.h"
#include "net/TokenCompare.h"
#include "station/Station.h"
#include "station/StationLog.h"
#include "station/StationReport.h"

namespace kx::station {

namespace {

constexpr const char* kLayoutChange = "LayoutChange";
constexpr const char* kPatternTypeConfigChange = "PatternTypeConfigChange";
// @open or @state with their tokens fit many times over.
constexpr size_t kFirstLineLimit = 1024;

std::vector<std::string> textList(int count, const char* const* names) {
    std::vector<std::string> list;
    for (int i = 0; i < count; ++i)
        list.emplace_back(names[i]);
    return list;
}

} // namespace

PadSession::PadSession(Station& station, uint64_t id,
                       std::shared_ptr<net::LineConnection> connection, net::ConnectionSlot slot)
    : station_(station), id_(id),
      label_("pad " + std::to_string(id) + " (" + connection->peer() + ")"),
      connection_(std::move(connection)), slot_(std::move(slot)), shell_(connection_.get()),
      proxy_(Ravelin_createVidframeProtocolImpl(&shell_, this, "vf:")), openTimer_(station.io_) {
    openTimer_.start(station.options_.openTimeout, [this] { drop("no @open in time"); });
    // Until the handshake only one short line is taken: a stranger holds
    // next to nothing here.
    connection_->setMaxLineLength(kFirstLineLimit);
    connection_->start(this);
}

PadSession::~PadSession() { connection_->close(); }

void PadSession::sendLayoutReport(const LayoutReport& report) {
    proxy_->OnDisplayEvent(0, report.patternType.c_str(), report.cookie.c_str());
}

void PadSession::sendPatternTypeConfig(const char* patternType, const char* setting, int value) {
    proxy_->SetPatternTypeConfig(patternType, setting, value);
}

void PadSession::onLine(net::LineConnection&, std::string_view line) {
    if (!firstLineSeen_) {
        firstLineSeen_ = true;
        openTimer_.cancel();
        onFirstLine(line);
        return;
    }
    applyCommand(line);
}

void PadSession::onClosed(net::LineConnection&, std::string_view reason) {
    LOG4CPLUS_INFO(stationLogger(), label_ << ": gone (" << net::escapeForLog(reason) << ")");
    station_.sessionClosed(id_);
}

void PadSession::onFirstLine(std::string_view line) {
    if (!net::isLinkLine(line)) {
        drop("expected @open, got " + net::commandWordForLog(line));
        return;
    }
    // @state is the station's own request, not a link line the pins know.
    CmdParser request;
    try {
        request.parse(line.substr(1));
        if (request.getCmdWord() == "state") {
            answerStateRequest(request);
            return;
        }
        const net::LinkLine link = net::parseLinkLine(line);
        if (link.kind != net::LinkLine::Kind::Open) {
            drop("expected @open, got " + net::commandWordForLog(line));
            return;
        }
        openLink(link.open.remoteEndpoint, link.open.remoteArg1);
    } catch (const CmdParseError& error) {
        drop(error.what());
    }
}

void PadSession::openLink(const std::string& remoteEndpoint, const std::string& token) {
    if (remoteEndpoint != station_.options_.endpointName) {
        drop("no endpoint '" + net::escapeForLog(remoteEndpoint, 60) + "'");
        return;
    }
    if (!tokenAccepted(token)) {
        drop("bad token");
        return;
    }
    linked_ = true;
    station_.changes_.notify();
    connection_->setMaxLineLength(station_.options_.limits.maxLineLength);
    connection_->send(net::composeLinkOk());
    LOG4CPLUS_INFO(stationLogger(), label_ << ": linked");
}

void PadSession::answerStateRequest(CmdParser& request) {
    const char* token = request.remaining() > 0 ? request.getStr() : "";
    if (request.remaining() > 0) {
        drop("@state takes at most the token");
        return;
    }
    if (!tokenAccepted(token)) {
        drop("bad token");
        return;
    }
    LOG4CPLUS_DEBUG(stationLogger(), label_ << ": state report sent");
    connection_->finish(reportLine(station_.report()));
}

bool PadSession::tokenAccepted(std::string_view given) const {
    const std::string& expected = station_.options_.token;
    return expected.empty() || net::constantTimeEquals(given, expected);
}

void PadSession::applyCommand(std::string_view line) {
    if (net::isLinkLine(line)) {
        drop("link line " + net::commandWordForLog(line) + " after the handshake");
        return;
    }
    try {
        // The whole line is checked before the proxy decodes any of it, and
        // the proxy reads every argument before it makes the one call.
        parser_.parse(line);
        LOG4CPLUS_DEBUG(stationLogger(), label_ << ": " << net::commandWordForLog(line));
        if (!proxy_->handleCmd(&parser_))
            drop("unknown command " + net::commandWordForLog(line));
    } catch (const CmdParseError& error) {
        drop(error.what());
    } catch (const AssertionException& error) {
        drop(std::string("command refused: ") + error.what());
    }
}

void PadSession::drop(std::string_view why) {
    LOG4CPLUS_ERROR(stationLogger(),
                    label_ << ": " << net::escapeForLog(why) << "; connection closed");
    connection_->finish(net::composeLinkError(why));
}

void PadSession::warnIgnored(const char* operation, std::string_view what, std::string_view value) {
    LOG4CPLUS_WARN(stationLogger(), label_ << ": " << operation << ": " << what << " '"
                                           << net::escapeForLog(value, 60) << "'; ignored");
}

void PadSession::SetConfigInt(const char* key, int value) {
    station_.state_.setConfigInt(key, value);
}

void PadSession::SetEvent(const char* patternSet, const char* eventName, const char* cookie) {
    if (std::string_view(eventName) == kPatternTypeConfigChange) {
        // The new subscriber learns the settings stored so far at once.
        station_.state_.subscribePatternTypeConfig(id_);
        for (const auto& [key, value] : station_.state_.patternTypeConfig())
            sendPatternTypeConfig(key.first.c_str(), key.second.c_str(), value);
        return;
    }
    if (std::string_view(eventName) != kLayoutChange) {
        warnIgnored("SetEvent", "no event", eventName);
        return;
    }
    station_.deliver({station_.state_.subscribeLayoutChange(id_, patternSet, cookie)});
}

void PadSession::OnDisplayEvent(int, const char*, const char*) {
    // Reports go from the station to pads; a pad sending one is confused but harmless.
    LOG4CPLUS_WARN(stationLogger(), label_ << ": OnDisplayEvent is the station's to send; ignored");
}

void PadSession::SetActiveLayoutPattern(const char* patternSet, const char* patternType,
                                        const char* options) {
    station_.deliver(station_.state_.setActiveLayoutPattern(patternSet, patternType, options));
}

void PadSession::SetLayoutSource(const char* patternSet, const NetworkVideoSourceRec& source) {
    if (!station_.state_.setLayoutSource(patternSet, source))
        warnIgnored("SetLayoutSource", "no position", source.sourceId);
}

void PadSession::RemoveLayoutSource(const char* patternSet, const char* position) {
    if (!station_.state_.removeLayoutSource(patternSet, position))
        warnIgnored("RemoveLayoutSource", "no position", position);
}

void PadSession::StopTour(const char* patternSet) { station_.state_.stopTour(patternSet); }

void PadSession::SwitchTour(const char* patternSet, const char* tour) {
    if (!station_.state_.switchTour(patternSet, tour))
        warnIgnored("SwitchTour", "no tour", tour);
}

void PadSession::DoPlayCmd(const char* patternSet, const char* position, const char* mode) {
    if (!station_.state_.doPlayCmd(patternSet, position, mode))
        warnIgnored("DoPlayCmd", "no position", position);
}

void PadSession::PlaySeek(const char* patternSet, const char* position, const CTimestamp& time,
                          const char* mode, const char* text1, const char* text2,
                          const char* text3) {
    if (!station_.state_.playSeek(patternSet, position, {time, mode, text1, text2, text3}))
        warnIgnored("PlaySeek", "no position", position);
}

void PadSession::AddChannel(const NetworkVideoSourceRec& channel) {
    station_.state_.addChannel(channel);
}

void PadSession::AddChannel_SM(const NetworkVideoSourceRec& channel, char*, char*, char*) {
    station_.state_.addChannel(channel);
}

void PadSession::AddPattern(const char* pattern, const char* patternType,
                            const char* patternOptions, int count, const char* const* names) {
    station_.state_.addPattern(pattern, {patternType, patternOptions, textList(count, names)});
}

void PadSession::AddTour(const char* tour, int tourParam1, int tourParam2, int count,
                         const char* const* names) {
    station_.state_.addTour(tour, {tourParam1, tourParam2, textList(count, names)});
}

void PadSession::SetPatternTypeConfig(const char* patternType, const char* settingName, int value) {
    station_.state_.setPatternTypeConfig(patternType, settingName, value);
    station_.sharePatternTypeConfig(id_, patternType, settingName, value);
}

} // namespace kx::station
