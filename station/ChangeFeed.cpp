// The station's change feed: coalescing on the loop, and watchers that may
// come and go while it calls them.
#include "station/ChangeFeed.h"

#include <vector>

namespace kx::station {

struct ChangeFeed::Subscription::Registry {
    std::map<uint64_t, Watcher> watchers;
    uint64_t nextId = 1;
};

ChangeFeed::Subscription::Subscription(Subscription&& other) noexcept
    : registry_(std::move(other.registry_)), id_(other.id_) {
    other.registry_.reset();
}

ChangeFeed::Subscription& ChangeFeed::Subscription::operator=(Subscription&& other) noexcept {
    if (this != &other) {
        reset();
        registry_ = std::move(other.registry_);
        other.registry_.reset();
        id_ = other.id_;
    }
    return *this;
}

void ChangeFeed::Subscription::reset() {
    if (auto registry = registry_.lock())
        registry->watchers.erase(id_);
    registry_.reset();
}

ChangeFeed::ChangeFeed(boost::asio::io_context& io)
    : registry_(std::make_shared<Subscription::Registry>()), guard_(io) {}

ChangeFeed::Subscription ChangeFeed::subscribe(Watcher watcher) {
    const uint64_t id = registry_->nextId++;
    registry_->watchers.emplace(id, std::move(watcher));
    return Subscription(registry_, id);
}

void ChangeFeed::notify() {
    if (pending_)
        return;
    pending_ = true;
    guard_.post([this] { flush(); });
}

void ChangeFeed::flush() {
    pending_ = false;
    ++revision_;
    // A watcher may drop itself or another one while it runs: walk a copy of
    // the ids and skip the ones gone meanwhile.
    std::vector<uint64_t> ids;
    for (const auto& [id, watcher] : registry_->watchers)
        ids.push_back(id);
    for (const uint64_t id : ids) {
        const auto found = registry_->watchers.find(id);
        if (found == registry_->watchers.end())
            continue;
        // A copy: the watcher may erase its own entry while it runs.
        const Watcher watcher = found->second;
        watcher();
    }
}

} // namespace kx::station
