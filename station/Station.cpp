// The station: accepts connections, keeps one session per connection and
// fans layout reports out to the pads that subscribed.
#include "station/Station.h"

#include <algorithm>

#include "station/PadSession.h"
#include "station/StationReport.h"

namespace kx::station {

Station::Station(boost::asio::io_context& io, StationOptions options)
    : io_(io), options_(std::move(options)), changes_(io), guard_(io),
      listener_(io, options_.listen,
                [this](boost::asio::ip::tcp::socket socket) { accept(std::move(socket)); }) {
    if (options_.video) {
        video_ =
            std::make_unique<video::VideoWall>(io, *options_.video, [this] { changes_.notify(); });
        video_->follow(state_);
        state_.setObserver(video_.get());
    }
    state_.setChangeHook([this] { changes_.notify(); });
}

Station::~Station() = default;

size_t Station::padCount() const {
    return static_cast<size_t>(
        std::count_if(sessions_.begin(), sessions_.end(),
                      [](const auto& entry) { return entry.second->isLinked(); }));
}

std::vector<LinkedPad> Station::linkedPads() const {
    std::vector<LinkedPad> pads;
    for (const auto& [id, session] : sessions_)
        if (session->isLinked())
            pads.push_back({id, session->peer()});
    return pads;
}

nlohmann::json Station::report(LoginFields logins) const {
    nlohmann::json report = stationReport(state_, linkedPads(), logins);
    if (video_)
        video_->addToReport(report);
    return report;
}

void Station::accept(boost::asio::ip::tcp::socket socket) {
    const uint64_t id = nextSessionId_++;
    auto connection = net::LineConnection::create(
        std::move(socket), "station connection " + std::to_string(id), options_.limits);
    sessions_.emplace(id, std::make_unique<PadSession>(*this, id, std::move(connection)));
}

void Station::sessionClosed(uint64_t id) {
    // No report goes to it from now on; the session itself is in the middle
    // of its own callback and goes once that is over.
    state_.removeSubscriber(id);
    guard_.post([this, id] {
        sessions_.erase(id);
        changes_.notify(); // the pad is off the list
    });
}

void Station::deliver(const std::vector<LayoutReport>& reports) {
    for (const LayoutReport& report : reports) {
        const auto found = sessions_.find(report.subscriber);
        if (found != sessions_.end() && found->second->isLinked())
            found->second->sendLayoutReport(report);
    }
}

void Station::sharePatternTypeConfig(uint64_t from, const char* patternType, const char* setting,
                                     int value) {
    for (uint64_t subscriber : state_.patternTypeConfigSubscribers()) {
        const auto found = sessions_.find(subscriber);
        if (subscriber != from && found != sessions_.end() && found->second->isLinked())
            found->second->sendPatternTypeConfig(patternType, setting, value);
    }
}

} // namespace kx::station
