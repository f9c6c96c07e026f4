// The station's state model: every change a pad can make, checked first and
// then applied whole.
#include "station/StationState.h"

#include <algorithm>
#include <string>

#include "Basekit/AssignChanged.h"

namespace kx::station {

namespace {

// A port of a source: 0 (none given) or 1 to 65535. The station plays from
// these, so a value past them must not reach an address.
void checkPorts(const char* operation, const NetworkVideoSourceRec& source) {
    const struct {
        const char* field;
        int32_t value;
    } ports[] = {{"livePort", source.livePort},
                 {"playbackPort", source.playbackPort},
                 {"cmdPort", source.cmdPort}};
    for (const auto& port : ports)
        if (port.value < 0 || port.value > 65535)
            throw StationRefusal(std::string(operation) + ": " + port.field + " " +
                                 std::to_string(port.value) + " is not a port (0 to 65535)");
}

} // namespace

void StationState::checkRoom(bool replacing, size_t held, size_t limit, const char* what) {
    if (!replacing && held >= limit)
        throw StationRefusal("the station holds " + std::to_string(held) + " " + what +
                             ", its limit");
}

PatternSetState& StationState::patternSet(std::string_view set) {
    if (PatternSetState* cached = cache_.find(set))
        return *cached;
    auto found = sets_.find(set);
    if (found == sets_.end()) {
        checkRoom(false, sets_.size(), limits_.patternSets, "pattern sets");
        found = sets_.emplace(std::string(set), PatternSetState{}).first;
        found->second.layoutType = kInitialLayoutType;
    }
    cache_.remember(found->first, &found->second);
    return found->second;
}

const PatternSetState* StationState::findPatternSet(std::string_view set) const {
    const auto found = sets_.find(set);
    return found == sets_.end() ? nullptr : &found->second;
}

std::string_view StationState::layoutType(std::string_view set) const {
    const PatternSetState* found = findPatternSet(set);
    return found ? std::string_view(found->layoutType) : kInitialLayoutType;
}

bool StationState::holdsPosition(std::string_view set, std::string_view name) const {
    const PatternSetState* found = findPatternSet(set);
    return found != nullptr && found->positions.contains(name);
}

PositionState* StationState::position(std::string_view set, std::string_view name) {
    const int number = positionNumber(name);
    if (number == 0)
        return nullptr;
    // Before the set is made: a refused position leaves no set behind. Only
    // at the limit does it cost a lookup.
    if (positionCount_ >= limits_.positions)
        checkRoom(holdsPosition(set, name), positionCount_, limits_.positions, "positions");
    auto& positions = patternSet(set).positions; // the cache now holds this set
    PositionState*& cached = cache_.at(static_cast<size_t>(number));
    if (cached == nullptr) {
        auto found = positions.find(name);
        if (found == positions.end()) {
            found = positions.emplace(std::string(name), PositionState{}).first;
            ++positionCount_;
        }
        cached = &found->second;
    }
    return cached;
}

LayoutReport StationState::subscribeLayoutChange(uint64_t subscriber, std::string_view set,
                                                 std::string_view cookie) {
    PatternSetState& state = patternSet(set);
    const LayoutSubscription subscription{subscriber, std::string(cookie)};
    if (std::find(state.subscriptions.begin(), state.subscriptions.end(), subscription) ==
        state.subscriptions.end())
        state.subscriptions.push_back(subscription);
    // Also when the set was there with the subscription already: telling
    // too often costs a snapshot, telling too little loses a new set.
    changed();
    return {subscriber, std::string(cookie), state.layoutType};
}

void StationState::removeSubscriber(uint64_t subscriber) {
    size_t removed = configSubscribers_.erase(subscriber);
    for (auto& [name, state] : sets_)
        removed += std::erase_if(state.subscriptions,
                                 [subscriber](const LayoutSubscription& subscription) {
                                     return subscription.subscriber == subscriber;
                                 });
    if (removed > 0)
        changed();
}

std::vector<LayoutReport> StationState::setActiveLayoutPattern(std::string_view set,
                                                               std::string_view patternType,
                                                               std::string_view options) {
    PatternSetState& state = patternSet(set);
    if (options.find(kSkipWhenSameType) != std::string_view::npos &&
        state.layoutType == patternType)
        return {};
    state.layoutType = patternType;
    if (observer_ != nullptr)
        observer_->layoutChanged(set, patternType);
    changed();
    std::vector<LayoutReport> reports;
    for (const LayoutSubscription& subscription : state.subscriptions)
        reports.push_back({subscription.subscriber, subscription.cookie, state.layoutType});
    return reports;
}

bool StationState::setLayoutSource(std::string_view set, const NetworkVideoSourceRec& source) {
    checkPorts("SetLayoutSource", source);
    PositionState* state = position(set, source.sourceId);
    if (state == nullptr)
        return false;
    // Assigned in place: the position's strings keep their buffers.
    state->source = source;
    state->playMode.clear();
    state->lastSeek.reset();
    if (observer_ != nullptr)
        observer_->sourceChanged(set, source.sourceId, &source);
    changed();
    return true;
}

bool StationState::removeLayoutSource(std::string_view set, std::string_view name) {
    PositionState* state = position(set, name);
    if (state == nullptr)
        return false;
    *state = PositionState{};
    if (observer_ != nullptr)
        observer_->sourceChanged(set, name, nullptr);
    changed();
    return true;
}

bool StationState::doPlayCmd(std::string_view set, std::string_view name, std::string_view mode) {
    PositionState* state = position(set, name);
    if (state == nullptr)
        return false;
    state->playMode = mode;
    if (observer_ != nullptr)
        observer_->playCommanded(set, name, mode);
    changed();
    return true;
}

bool StationState::playSeek(std::string_view set, std::string_view name, const SeekCommand& seek) {
    PositionState* state = position(set, name);
    if (state == nullptr)
        return false;
    SeekState& stored = state->lastSeek ? *state->lastSeek : state->lastSeek.emplace();
    stored.time = seek.time;
    assignChanged(stored.mode, seek.mode);
    assignChanged(stored.text1, seek.text1);
    assignChanged(stored.text2, seek.text2);
    assignChanged(stored.text3, seek.text3);
    if (observer_ != nullptr)
        observer_->seekCommanded(set, name, stored);
    changed();
    return true;
}

void StationState::stopTour(std::string_view set) {
    patternSet(set).runningTour.clear();
    changed();
}

bool StationState::switchTour(std::string_view set, std::string_view tour) {
    if (!tours_.contains(tour))
        return false;
    patternSet(set).runningTour = tour;
    changed();
    return true;
}

void StationState::addChannel(const NetworkVideoSourceRec& channel) {
    checkPorts("AddChannel", channel);
    checkRoom(channels_.contains(channel.sourceId), channels_.size(), limits_.channels, "channels");
    channels_.insert_or_assign(channel.sourceId, channel);
    changed();
}

void StationState::addPattern(std::string_view name, StoredPattern pattern) {
    checkRoom(patterns_.contains(name), patterns_.size(), limits_.patterns, "patterns");
    patterns_.insert_or_assign(std::string(name), std::move(pattern));
    changed();
}

void StationState::addTour(std::string_view name, StoredTour tour) {
    checkRoom(tours_.contains(name), tours_.size(), limits_.tours, "tours");
    tours_.insert_or_assign(std::string(name), std::move(tour));
    changed();
}

void StationState::setPatternTypeConfig(std::string_view patternType, std::string_view setting,
                                        int value) {
    patternTypeConfig_.insert_or_assign({std::string(patternType), std::string(setting)}, value);
    changed();
}

void StationState::subscribePatternTypeConfig(uint64_t subscriber) {
    if (configSubscribers_.insert(subscriber).second)
        changed();
}

int StationState::getPatternTypeConfig(std::string_view patternType,
                                       std::string_view setting) const {
    const auto found = patternTypeConfig_.find({std::string(patternType), std::string(setting)});
    return found == patternTypeConfig_.end() ? 0 : found->second;
}

void StationState::setConfigInt(std::string_view key, int value) {
    configInts_.insert_or_assign(std::string(key), value);
    changed();
}

void StationState::changed() const {
    if (changeHook_)
        changeHook_();
}

} // namespace kx::station
