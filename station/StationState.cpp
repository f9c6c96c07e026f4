// The station's state model: every change a pad can make, checked first and
// then applied whole.
#include "station/StationState.h"

#include <algorithm>

#include "Switchyard/CmdParser.h"

namespace kx::station {

bool StationState::isPosition(std::string_view name) {
    int64_t number = 0;
    return name.size() >= 2 && name.front() == 'D' &&
           CmdParser::readInteger(name.substr(1), 1, 16, &number);
}

PatternSetState& StationState::patternSet(std::string_view set) {
    auto found = sets_.find(set);
    if (found == sets_.end()) {
        found = sets_.emplace(std::string(set), PatternSetState{}).first;
        found->second.layoutType = kInitialLayoutType;
    }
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

PositionState* StationState::position(std::string_view set, std::string_view name) {
    if (!isPosition(name))
        return nullptr;
    auto& positions = patternSet(set).positions;
    auto found = positions.find(name);
    if (found == positions.end())
        found = positions.emplace(std::string(name), PositionState{}).first;
    return &found->second;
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
    changed();
    std::vector<LayoutReport> reports;
    for (const LayoutSubscription& subscription : state.subscriptions)
        reports.push_back({subscription.subscriber, subscription.cookie, state.layoutType});
    return reports;
}

bool StationState::setLayoutSource(std::string_view set, const NetworkVideoSourceRec& source) {
    PositionState* state = position(set, source.sourceId);
    if (state == nullptr)
        return false;
    *state = PositionState{source, {}, {}};
    changed();
    return true;
}

bool StationState::removeLayoutSource(std::string_view set, std::string_view name) {
    PositionState* state = position(set, name);
    if (state == nullptr)
        return false;
    *state = PositionState{};
    changed();
    return true;
}

bool StationState::doPlayCmd(std::string_view set, std::string_view name, std::string_view mode) {
    PositionState* state = position(set, name);
    if (state == nullptr)
        return false;
    state->playMode = mode;
    changed();
    return true;
}

bool StationState::playSeek(std::string_view set, std::string_view name, const SeekState& seek) {
    PositionState* state = position(set, name);
    if (state == nullptr)
        return false;
    state->lastSeek = seek;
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
    channels_.insert_or_assign(channel.sourceId, channel);
    changed();
}

void StationState::addPattern(std::string_view name, StoredPattern pattern) {
    patterns_.insert_or_assign(std::string(name), std::move(pattern));
    changed();
}

void StationState::addTour(std::string_view name, StoredTour tour) {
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
