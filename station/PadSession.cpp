// A connection to the station: the link handshake, then every vf: command of
// the pad applied to the station's state, each one whole or not at all.
#include "station/PadSession.h"

#include <vector>

#include <log4cplus/loggingmacros.h>

#include "Basekit/AssertionException.h"
#include "net/LinkLine.h"
#include "net/NetLog.h"
#include "net/TokenCompare.h"
#include "station/StateRequests.h"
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
    return count > 0 ? std::vector<std::string>(names, names + count) : std::vector<std::string>();
}

} // namespace

PadSession::PadSession(Station& station, uint64_t id,
                       std::shared_ptr<net::LineConnection> connection, net::ConnectionSlot slot)
    : station_(station), id_(id),
      label_("pad " + std::to_string(id) + " (" + connection->peer() + ")"),
      connection_(std::move(connection)), slot_(std::move(slot)), shell_(connection_.get()),
      proxy_(Ravelin_createVidframeProtocolImpl(&shell_, this, "vf:")), openTimer_(station.io_) {
    openTimer_.start(station.options_.openTimeout,
                     [this] { refuse(LinkRefusal::Timeout, "no @open in time"); });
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
    // A watcher only reads; whatever it sends is no command.
    if (watch_ == nullptr)
        applyCommand(line);
}

void PadSession::onClosed(net::LineConnection&, std::string_view reason) {
    LOG4CPLUS_INFO(stationLogger(), label_ << ": gone (" << net::escapeForLog(reason) << ")");
    station_.sessionClosed(id_);
}

void PadSession::onFirstLine(std::string_view line) {
    if (!net::isLinkLine(line)) {
        refuse(LinkRefusal::NoOpen, "expected @open, got " + net::commandWordForLog(line));
        return;
    }
    // @state and @watch are the station's own requests, not link lines the pins know.
    CmdParser request;
    try {
        request.parse(line.substr(1));
        if (const auto asked = readStateRequest(request)) {
            answerStateRequest(*asked);
            return;
        }
        const net::LinkLine link = net::parseLinkLine(line);
        if (link.kind != net::LinkLine::Kind::Open) {
            refuse(LinkRefusal::NoOpen, "expected @open, got " + net::commandWordForLog(line));
            return;
        }
        openLink(link.open.remoteEndpoint, link.open.remoteArg1);
    } catch (const CmdParseError& error) {
        refuse(LinkRefusal::NoOpen, error.what());
    }
}

void PadSession::openLink(const std::string& remoteEndpoint, const std::string& token) {
    if (remoteEndpoint != station_.options_.endpointName) {
        refuse(LinkRefusal::NoEndpoint,
               "no endpoint '" + net::escapeForLog(remoteEndpoint, 60) + "'");
        return;
    }
    if (!tokenAccepted(token)) {
        refuse(LinkRefusal::BadToken, "bad token");
        return;
    }
    linked_ = true;
    linkedAt_ = std::chrono::system_clock::now();
    station_.changes_.notify();
    connection_->setMaxLineLength(station_.options_.limits.maxLineLength);
    connection_->send(net::composeLinkOk());
    LOG4CPLUS_INFO(stationLogger(), label_ << ": linked");
}

void PadSession::answerStateRequest(const StateRequest& asked) {
    if (!tokenAccepted(asked.token)) {
        refuse(LinkRefusal::BadToken, "bad token");
        return;
    }
    if (asked.kind == StateRequest::Kind::State) {
        LOG4CPLUS_DEBUG(stationLogger(), label_ << ": state report sent");
        station::answerStateRequest(station_, *connection_);
        return;
    }
    LOG4CPLUS_INFO(stationLogger(), label_ << ": watches the state");
    watch_ = std::make_unique<StateWatch>(station_.io_, station_, *connection_, label_);
}

bool PadSession::tokenAccepted(std::string_view given) const {
    const std::string& expected = station_.options_.token;
    return expected.empty() || net::constantTimeEquals(given, expected);
}

void PadSession::applyCommand(std::string_view line) {
    if (net::isLinkLine(line)) {
        reject(CommandRejection::LinkLine,
               "link line " + net::commandWordForLog(line) + " after the handshake");
        return;
    }
    try {
        // The whole line is checked before the proxy decodes any of it, and
        // the proxy reads every argument before it makes the one call.
        parser_.parse(line);
        LOG4CPLUS_DEBUG(stationLogger(), label_ << ": " << net::commandWordForLog(line));
        ignored_ = false;
        if (!proxy_->handleCmd(&parser_)) {
            reject(CommandRejection::UnknownCommand,
                   "unknown command " + net::commandWordForLog(line));
            return;
        }
        if (!ignored_)
            countApplied();
    } catch (const CmdParseError& error) {
        reject(CommandRejection::Malformed, error.what());
    } catch (const AssertionException& error) {
        reject(CommandRejection::Refused, std::string("command refused: ") + error.what());
    }
}

void PadSession::drop(std::string_view why) {
    LOG4CPLUS_ERROR(stationLogger(),
                    label_ << ": " << net::escapeForLog(why) << "; connection closed");
    connection_->finish(net::composeLinkError(why));
}

LinkedPad PadSession::linkedPad() const {
    return {id_, peer(), std::chrono::duration<double>(linkedAt_.time_since_epoch()).count(),
            applied_, rejected_};
}

void PadSession::countApplied() {
    ++applied_;
    station_.metrics_.countApplied();
}

void PadSession::countRejected(CommandRejection why) {
    ++rejected_;
    station_.metrics_.rejected(why).Increment();
}

void PadSession::refuse(LinkRefusal why, std::string_view text) {
    station_.metrics_.refused(why).Increment();
    drop(text);
}

void PadSession::reject(CommandRejection why, std::string_view text) {
    countRejected(why);
    drop(text);
}

void PadSession::warnIgnored(const char* operation, CommandRejection why, std::string_view value) {
    ignored_ = true;
    countRejected(why);
    const char* what = why == CommandRejection::NoTour    ? "no tour"
                       : why == CommandRejection::NoEvent ? "no event"
                                                          : "no position";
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
        warnIgnored("SetEvent", CommandRejection::NoEvent, eventName);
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
    const bool changes = station_.state_.layoutType(patternSet) != patternType;
    station_.deliver(station_.state_.setActiveLayoutPattern(patternSet, patternType, options));
    if (changes)
        station_.metrics_.layoutChanges().Increment();
}

void PadSession::SetLayoutSource(const char* patternSet, const NetworkVideoSourceRec& source) {
    if (!station_.state_.setLayoutSource(patternSet, source))
        warnIgnored("SetLayoutSource", CommandRejection::NoPosition, source.sourceId);
}

void PadSession::RemoveLayoutSource(const char* patternSet, const char* position) {
    if (!station_.state_.removeLayoutSource(patternSet, position))
        warnIgnored("RemoveLayoutSource", CommandRejection::NoPosition, position);
}

void PadSession::StopTour(const char* patternSet) { station_.state_.stopTour(patternSet); }

void PadSession::SwitchTour(const char* patternSet, const char* tour) {
    if (!station_.state_.switchTour(patternSet, tour))
        warnIgnored("SwitchTour", CommandRejection::NoTour, tour);
}

void PadSession::DoPlayCmd(const char* patternSet, const char* position, const char* mode) {
    if (!station_.state_.doPlayCmd(patternSet, position, mode))
        warnIgnored("DoPlayCmd", CommandRejection::NoPosition, position);
}

void PadSession::PlaySeek(const char* patternSet, const char* position, const CTimestamp& time,
                          const char* mode, const char* text1, const char* text2,
                          const char* text3) {
    if (!station_.state_.playSeek(patternSet, position, {time, mode, text1, text2, text3}))
        warnIgnored("PlaySeek", CommandRejection::NoPosition, position);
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
