// A connection to the station: the link handshake, then every vf: command of
// the pad applied to the station's state, each one whole or not at all.
#include "station/PadSession.h"

#include <vector>

#include <log4cplus/loggingmacros.h>

#include "Basekit/AssertionException.h"
#include "Switchyard/CmdParser.h"
#include "net/LinkLine.h"
#include "net/LogBurst.h"
#include "net/NetLog.h"
#include "net/TokenCompare.h"
#include "station/MediaViewer.h"
#include "station/StateRequests.h"
#include "station/Station.h"
#include "station/StationLimits.h"
#include "station/StationLog.h"
#include "station/StationReport.h"

namespace kx::station {

namespace {

constexpr const char* kLayoutChange = "LayoutChange";
constexpr const char* kPatternTypeConfigChange = "PatternTypeConfigChange";
// @open or @state with their tokens fit many times over.
constexpr size_t kFirstLineLimit = 1024;
// A name for people to read; anything longer is cut.
constexpr size_t kMaxPadName = 64;
// A show line of every position of 64 full sets with long names fits.
constexpr size_t kMediaLineLimit = size_t{1} << 20;

} // namespace

PadSession::PadSession(Station& station, uint64_t id,
                       std::shared_ptr<net::LineConnection> connection, net::ConnectionSlot slot)
    : StateCommands(station.state_, [this] { return arrivalTime(); }), station_(station), id_(id),
      label_("pad " + std::to_string(id) + " (" + connection->peer() + ")"),
      connection_(std::move(connection)), slot_(std::move(slot)),
      shell_(connection_.get(), station.replies_),
      proxy_(Ravelin_createVidframeProtocolImpl(&shell_, this, "vf:")),
      openTimer_(std::make_unique<net::LoopTimer>(station.io_)) {
    openTimer_->start(station.options_.openTimeout,
                      [this] { refuse(LinkRefusal::Timeout, "no @open in time"); });
    // The listener closes a connection still without its token when its
    // short time is up or a newcomer needs the place.
    slot_.onDisplaced([this] { refuse(LinkRefusal::Timeout, "no @open in time"); });
    // Until the handshake only one short line is taken: a stranger holds
    // next to nothing here.
    connection_->setMaxLineLength(kFirstLineLimit);
    connection_->setStranger(true);
    connection_->start(this);
}

PadSession::~PadSession() {
    if (media_ != nullptr)
        station_.media().closed(*media_);
    connection_->close();
}

void PadSession::sendLayoutReport(const LayoutReport& report) {
    proxy_->OnDisplayEvent(0, report.patternType.c_str(), report.cookie.c_str());
}

void PadSession::sendPatternTypeConfig(const char* patternType, const char* setting, int value) {
    proxy_->SetPatternTypeConfig(patternType, setting, value);
}

void PadSession::onLine(net::LineConnection&, std::string_view line) {
    if (!firstLineSeen_) {
        firstLineSeen_ = true;
        openTimer_.reset();
        onFirstLine(line);
        return;
    }
    // A watcher only reads; whatever it sends is no command.
    if (media_ != nullptr)
        media_->line(line);
    else if (watch_ == nullptr)
        applyCommand(line);
}

void PadSession::refreshForRead() {
    const auto heard = connection_->lastHeard();
    if (heard == readAt_)
        return;
    readAt_ = heard;
    arrivedAt_ = station_.options_.clock();
    commandsLogged_ = stationLogger().isEnabledFor(log4cplus::DEBUG_LOG_LEVEL);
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
        openLink(link.open);
    } catch (const CmdParseError& error) {
        refuse(LinkRefusal::NoOpen, error.what());
    }
}

void PadSession::openLink(const net::LinkOpen& open) {
    if (open.remoteEndpoint != station_.options_.endpointName) {
        refuse(LinkRefusal::NoEndpoint,
               "no endpoint '" + net::escapeForLog(open.remoteEndpoint, 60) + "'");
        return;
    }
    if (!tokenAccepted(open.remoteArg1)) {
        refuse(LinkRefusal::BadToken, "bad token");
        return;
    }
    linked_ = true;
    slot_.admit();
    connection_->setStranger(false);
    connection_->answerPings();
    // What the host sends last names the pad (see the socket service).
    padName_ = open.extra.substr(0, kMaxPadName);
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
    slot_.admit();
    if (asked.kind == StateRequest::Kind::State) {
        LOG4CPLUS_DEBUG(stationLogger(), label_ << ": state report sent");
        station::answerStateRequest(station_, *connection_);
        return;
    }
    connection_->setStranger(false);
    if (asked.kind == StateRequest::Kind::Media) {
        LOG4CPLUS_INFO(stationLogger(), label_ << ": takes media");
        // Its show lines name up to every position of many sets.
        connection_->setMaxLineLength(kMediaLineLimit);
        media_ = std::make_shared<MediaViewer>(*connection_, station_.media());
        station_.media().opened(media_);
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
    // The station's parser: what a command's call leads to (replies, reports
    // to other pads) composes and queues lines but never parses one.
    CmdParser& parser = station_.commands_;
    try {
        // The whole line is checked before the proxy decodes any of it, and
        // the proxy reads every argument before it makes the one call.
        parser.parse(line);
        if (commandsLogged())
            LOG4CPLUS_DEBUG(stationLogger(), label_ << ": " << net::commandWordForLog(line));
        ignored_ = false;
        if (!proxy_->handleCmd(&parser)) {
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
    } catch (const StationRefusal& error) {
        // Checked before anything was stored: the pad learns why and goes.
        reject(CommandRejection::Refused, error.what());
    }
}

void PadSession::drop(std::string_view why) {
    LOG4CPLUS_ERROR(stationLogger(),
                    label_ << ": " << net::escapeForLog(why) << "; connection closed");
    connection_->finish(net::composeLinkError(why));
}

LinkedPad PadSession::linkedPad() const {
    return {
        id_,      peer(),    std::chrono::duration<double>(linkedAt_.time_since_epoch()).count(),
        applied_, rejected_, padName_};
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
    // Anyone can be refused as often as they like: one line per burst.
    KX_LOG_BURST(ERROR, stationLogger(),
                 label_ << ": " << net::escapeForLog(text) << "; connection closed");
    connection_->finish(net::composeLinkError(text));
}

void PadSession::reject(CommandRejection why, std::string_view text) {
    countRejected(why);
    drop(text);
}

void PadSession::notApplied(const char* operation, CommandRejection why, std::string_view name) {
    ignored_ = true;
    countRejected(why);
    const char* what = why == CommandRejection::NoTour    ? "no tour"
                       : why == CommandRejection::NoEvent ? "no event"
                                                          : "no position";
    LOG4CPLUS_WARN(stationLogger(), label_ << ": " << operation << ": " << what << " '"
                                           << net::escapeForLog(name, 60) << "'; ignored");
}

void PadSession::refused(std::string_view text) {
    ignored_ = true;
    reject(CommandRejection::Refused, text);
}

void PadSession::warn(std::string_view text) {
    LOG4CPLUS_WARN(stationLogger(), label_ << ": " << net::escapeForLog(text));
}

void PadSession::layoutReported(const std::vector<LayoutReport>& reports) {
    station_.deliver(reports);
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
        notApplied("SetEvent", CommandRejection::NoEvent, eventName);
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
    StateCommands::SetActiveLayoutPattern(patternSet, patternType, options);
    if (changes)
        station_.metrics_.layoutChanges().Increment();
}

void PadSession::SetPatternTypeConfig(const char* patternType, const char* settingName, int value) {
    StateCommands::SetPatternTypeConfig(patternType, settingName, value);
    station_.sharePatternTypeConfig(id_, patternType, settingName, value);
}

} // namespace kx::station
