// The station: accepts connections, keeps one session per connection and
// fans layout reports out to the pads that subscribed.
#include "station/Station.h"

#include <algorithm>
#include <stdexcept>

#include <log4cplus/loggingmacros.h>

#include "station/PadSession.h"
#include "station/StateFile.h"
#include "station/StationLog.h"
#include "station/StationReport.h"

namespace kx::station {

namespace {

// Runs the station: it loads the state, binds the port, keeps a PadSession for each connection and
// passes changes on. The constructor works in member order, so options, state and TLS are ready
// before the listener exists. A change to state_ reaches the hook set in the constructor, which
// arms the save, looks again at the tour timer and notifies the watchers. Layout reports go
// through deliver() to sessions found by id. The two timers call back into saveState() and
// runTours(), and a closed session is erased in a posted callback.
const StationOptions& checked(const StationOptions& options) {
    // A station lets whoever holds the token change every wall it shows, and
    // the token travels in the pin's first line: beyond this machine both
    // need TLS.
    if (options.token.empty() && !net::isLoopbackHost(options.listen.host))
        throw std::runtime_error("listening on " + options.listen.host +
                                 " reaches beyond this machine; give the station a token");
    if (!options.tls && !net::isLoopbackHost(options.listen.host))
        throw std::runtime_error("listening on " + options.listen.host +
                                 " reaches beyond this machine; give the station a TLS "
                                 "certificate and key");
    // An empty token gets this far on a loopback address alone; the first test has thrown for any
    // other.
    if (options.token.empty())
        LOG4CPLUS_WARN(stationLogger(), "no token: every local program may link to the station");
    return options;
}

// The constructor passes its options through checked() first, so a refused address ends the start
// before a certificate is read. The context is built once and shared by the connections that
// accept() opens.
std::shared_ptr<boost::asio::ssl::context> serverTls(const StationOptions& options) {
    if (!options.tls)
        return nullptr;
    auto context = std::make_shared<boost::asio::ssl::context>(
        tls::serverContext(*options.tls, "TLS certificate", "TLS key"));
    LOG4CPLUS_INFO(stationLogger(),
                   "pins and state requests over TLS only (" << options.tls->certificate << ")");
    return context;
}

// A refusal in clear means nothing to a TLS client: it is only closed.
void refuseSilently(boost::asio::ip::tcp::socket&) {}

void loadCatalogue(const StationOptions& options, StationState& state) {
    if (!options.catalogueFile.empty()) {
        // A missing catalogue ends the start, whereas for the state file the same false means a
        // first start.
        if (!loadStateFile(options.catalogueFile, state))
            throw std::runtime_error("catalogue " + options.catalogueFile + ": no such file");
        LOG4CPLUS_INFO(stationLogger(), "catalogue loaded from " << options.catalogueFile);
    }
    if (!options.catalogue.empty()) {
        try {
            // Goes into the same state, after whatever the state file and the catalogue file have
            // put there.
            parseStateFile(options.catalogue, state);
        } catch (const StateFileError& error) {
            throw std::runtime_error(std::string("catalogue: ") + error.what());
        }
    }
}

// Writes to keepPrevious when the state came from the previous file; otherwise the caller's value
// stands. A file that does not load throws, which ends the constructor before the port is bound.
StationState initialState(const StationOptions& options, KeepPrevious& keepPrevious) {
    StationState state(options.stateLimits);
    const std::string& file = options.stateFile;
    LoadedState loaded;
    if (file.empty())
        loaded.from = LoadedState::From::Nothing;
    else if (options.stateFallback)
        loaded = loadStateFileOrPrevious(file, state);
    else if (loadStateFile(file, state))
        loaded.from = LoadedState::From::File;
    switch (loaded.from) {
    case LoadedState::From::File:
        LOG4CPLUS_INFO(stationLogger(), "state loaded from " << file);
        break;
    case LoadedState::From::Previous:
        LOG4CPLUS_WARN(stationLogger(), loaded.refusal << "; loaded the previous state from "
                                                       << previousStateFile(file) << " instead");
        // The file at the main name is the damaged one. Keeping it at the next save would put it
        // in place of the previous file that has just loaded.
        keepPrevious = KeepPrevious::No;
        break;
    case LoadedState::From::Nothing:
        if (!file.empty())
            LOG4CPLUS_INFO(stationLogger(), "no state file " << file << " yet; starting empty");
        break;
    }
    loadCatalogue(options, state);
    return state;
}

} // namespace

// keepPrevious_ is declared before state_, so it already holds Yes when initialState() may set it
// to No; in the other order its initialiser would undo that. tls_ comes before listener_ for a
// like reason: the listener's refusal is chosen by whether tls_ is null.
Station::Station(boost::asio::io_context& io, StationOptions options)
    : io_(io), options_(std::move(options)), changes_(io),
      state_(initialState(options_, keepPrevious_)), metrics_(io, [this] { return padCount(); }),
      saveTimer_(io), tourTimer_(io), guard_(io), tls_(serverTls(checked(options_))),
      listener_(
          io, options_.listen,
          [this](boost::asio::ip::tcp::socket socket, net::ConnectionSlot slot) {
              accept(std::move(socket), std::move(slot));
          },
          net::ListenerLimits{.maxConnections = options_.maxConnections},
          tls_ ? net::TcpListener::Refusal(refuseSilently) : net::TcpListener::Refusal()),
      healthCheck_(metrics_.program().health().addListener("pin listener", listener_)) {
    if (options_.video) {
        video::VideoOptions videoOptions = *options_.video;
        // Set in a copy, as options_ is const, so that the video wall starts from the same layout
        // type as StationState.
        videoOptions.initialLayoutType = StationState::kInitialLayoutType;
        video_ = std::make_unique<video::VideoWall>(io, std::move(videoOptions),
                                                    [this] { changes_.notify(); });
        videoFeed_ = std::make_unique<StationVideoFeed>(*video_);
        // A state loaded from its file plays at once.
        videoFeed_->follow(state_);
        state_.setObserver(videoFeed_.get());
        metrics_.watchVideo(video_.get());
    }
    media_ = std::make_unique<WallMedia>(video_.get(), text_);
    // Every applied change is saved (a moment later, with those that follow)
    // and told to the watchers (once the burst is over).
    state_.setChangeHook([this] {
        // The hook is set once the state file and the catalogue have loaded, so loading them does
        // not itself start a save.
        stateChanged();
        scheduleTourStep();
        changes_.notify();
    });
    // A tour kept in the state file runs on.
    scheduleTourStep();
}

// A pending timer means changes not yet written. saveState() catches StateFileError, so a write
// that fails that way does not throw out of the destructor.
Station::~Station() {
    if (saveTimer_.isPending())
        saveState();
}

void Station::stateChanged() {
    if (options_.stateFile.empty())
        return;
    // The timer runs from the first unsaved change and is not restarted by later ones. With a
    // delay of 50 ms, changes at 0, 20 and 45 ms go out in one write at about 50 ms, and a steady
    // stream of changes cannot put the write off.
    ++unsavedChanges_;
    if (!saveTimer_.isPending())
        saveTimer_.start(options_.saveDelay, [this] { saveState(); });
}

// Called by the timer and by the destructor; the cancel covers the second case, where the timer is
// still pending.
void Station::saveState() {
    saveTimer_.cancel();
    try {
        const std::string notKept = saveStateFile(options_.stateFile, state_, keepPrevious_);
        if (!notKept.empty())
            LOG4CPLUS_WARN(stationLogger(), "previous state not kept: " << notKept);
        // Reached when the write did not throw: the file at the main name is now a good one and
        // worth keeping at the next save. After a failure the old value stays.
        keepPrevious_ = KeepPrevious::Yes;
        metrics_.stateWrites().Increment();
        LOG4CPLUS_DEBUG(stationLogger(), "state saved to " << options_.stateFile << " ("
                                                           << unsavedChanges_ << " changes)");
        // Left alone by a failure, so the count carries over: 3 changes in a failed write and 2
        // more after it are logged as 5.
        unsavedChanges_ = 0;
    } catch (const StateFileError& error) {
        // The station goes on serving; the next change tries again.
        metrics_.stateWriteFailures().Increment();
        LOG4CPLUS_ERROR(stationLogger(), error.what());
    }
}

void Station::scheduleTourStep() {
    const std::optional<double> next = state_.nextTourStep();
    if (!next) {
        // Every change comes here; a timer that waits for nothing needs no cancel.
        if (tourTimer_.isPending())
            tourTimer_.cancel();
        return;
    }
    // The hook comes here after changes that have nothing to do with tours, so a timer already set
    // for this very time is left running. A different time, earlier or later, sets it anew.
    if (tourTimer_.isPending() && tourDue_ == *next)
        return;
    tourDue_ = *next;
    // A step already overdue gives 0 here, and so a wait of 1 ms.
    const double wait = std::max(*next - options_.clock(), 0.0);
    // The cast drops part of a millisecond, and the 1 added makes up for it, so that the timer
    // does not fire just before the step is due. A step 1.25 s away waits 1251 ms.
    tourTimer_.start(std::chrono::milliseconds(static_cast<int64_t>(wait * 1000) + 1),
                     [this] { runTours(); });
}

// Sends the layouts the due steps have changed, then arms the timer for the next step, if there is
// one.
void Station::runTours() {
    deliver(state_.advanceTours(options_.clock()));
    scheduleTourStep();
}

size_t Station::padCount() const {
    return static_cast<size_t>(
        std::count_if(sessions_.begin(), sessions_.end(),
                      [](const auto& entry) { return entry.second->isLinked(); }));
}

std::vector<LinkedPad> Station::linkedPads() const {
    std::vector<LinkedPad> pads;
    for (const auto& [id, session] : sessions_)
        if (session->isLinked())
            pads.push_back(session->linkedPad());
    return pads;
}

nlohmann::json Station::report(LoginFields logins) const {
    nlohmann::json report = stationReport(state_, linkedPads(), logins, options_.clock());
    if (video_)
        video_->addToReport(report);
    return report;
}

void Station::accept(boost::asio::ip::tcp::socket socket, net::ConnectionSlot slot) {
    // The id is also the subscriber id in state_. Ids count up and are not reused, so a report
    // meant for a closed pad cannot reach a newer one.
    const uint64_t id = nextSessionId_++;
    auto connection =
        net::LineConnection::create(tls_ ? net::LineStream::tlsServer(std::move(socket), tls_)
                                         : net::LineStream(std::move(socket)),
                                    "station connection " + std::to_string(id), options_.limits);
    sessions_.emplace(
        id, std::make_unique<PadSession>(*this, id, std::move(connection), std::move(slot)));
}

void Station::sessionClosed(uint64_t id) {
    // No report goes to it from now on; the session itself is in the middle
    // of its own callback and goes once that is over.
    state_.removeSubscriber(id);
    guard_.post([this, id] {
        sessions_.erase(id);
        // Told after the erase, so the report the watchers then get no longer lists the pad.
        changes_.notify(); // the pad is off the list
    });
}

void Station::deliver(const std::vector<LayoutReport>& reports) {
    for (const LayoutReport& report : reports) {
        // A subscriber without a session, or with one that is not linked, is passed over and the
        // remaining reports still go out.
        const auto found = sessions_.find(report.subscriber);
        if (found != sessions_.end() && found->second->isLinked())
            found->second->sendLayoutReport(report);
    }
}

void Station::sharePatternTypeConfig(uint64_t from, const char* patternType, const char* setting,
                                     int value) {
    for (uint64_t subscriber : state_.patternTypeConfigSubscribers()) {
        const auto found = sessions_.find(subscriber);
        // With subscribers 1, 2 and 5 and a setting stored by 2, pads 1 and 5 are told, provided
        // they are still linked.
        if (subscriber != from && found != sessions_.end() && found->second->isLinked())
            found->second->sendPatternTypeConfig(patternType, setting, value);
    }
}

} // namespace kx::station
