// The station's state model: every change a pad can make, checked first and
// then applied whole; the catalogue and the tours that run from it.
#include "station/StationState.h"

#include <algorithm>
#include <string>

#include "Basekit/AssignChanged.h"

namespace kx::station {

namespace {

// A port of a source: 0 (none given) or 1 to 65535. The station plays from
// these, so a value past them must not reach an address.
bool isPort(int32_t value) { return static_cast<uint32_t>(value) <= 65535; }

// Carries out commands on pattern sets, their positions, the catalogue and the settings. A command
// that changes a position checks its values, finds or adds its entry through a cache of the last
// set used, stores the change, tells the observer if there is one and ends with changed(). Layout
// changes also hand back the reports owed to subscribers, which the caller delivers. Applying a
// pattern is built from the same single commands, and a tour is a list of patterns applied in
// turn. Tours have no clock of their own: the caller asks earliestTourStep when to come back and
// then calls advanceTours with the time.
void checkPort(const char* operation, const char* field, int32_t value) {
    // The unsigned cast in isPort turns -1 into 4294967295, so its one comparison refuses negative
    // values as well as those above 65535.
    if (!isPort(value))
        throw StationRefusal(std::string(operation) + ": " + field + " " + std::to_string(value) +
                             " is not a port (0 to 65535)");
}

void checkPorts(const char* operation, const NetworkVideoSourceRec& source) {
    // Every placed source comes here: one test for the three, then which.
    if (isPort(source.livePort) && isPort(source.playbackPort) && isPort(source.cmdPort))
        return;
    // At least one port is bad from here on, so one of these calls throws. With several bad ports
    // the refusal names the first in this order.
    checkPort(operation, "livePort", source.livePort);
    checkPort(operation, "playbackPort", source.playbackPort);
    checkPort(operation, "cmdPort", source.cmdPort);
}

// A pad places the same cameras over and over: only the texts that differ
// are copied, and the position's strings keep their buffers. stored is the
// source of the position given.sourceId names.
void storeSource(std::optional<NetworkVideoSourceRec>& stored, const NetworkVideoSourceRec& given) {
    // The eight texts are the seven assigned below and the sourceId. When a new field trips this,
    // add its copy below before adjusting the size, or a replaced source would keep the previous
    // camera's value.
    static_assert(sizeof(NetworkVideoSourceRec) == 8 * sizeof(std::string) + 24,
                  "a field added to the record is stored here too");
    // The first source is copied whole, sourceId included, which the field by field path below
    // then relies on.
    if (!stored) {
        stored = given;
        return;
    }
    NetworkVideoSourceRec& source = *stored;
    // The sourceId is not compared: the position was found by it, and each
    // position has the one name (StationState::positionNumber).
    assignChanged(source.address, given.address);
    source.livePort = given.livePort;
    source.playbackPort = given.playbackPort;
    source.cmdPort = given.cmdPort;
    assignChanged(source.userName, given.userName);
    assignChanged(source.password, given.password);
    assignChanged(source.label, given.label);
    source.sourceNo = given.sourceNo;
    assignChanged(source.streamQuality, given.streamQuality);
    assignChanged(source.transport, given.transport);
    assignChanged(source.streamOptions, given.streamOptions);
}

// The pointers are borrowed from texts, which must outlive the list and stay unchanged while it is
// used.
std::vector<const char*> pointers(const std::vector<std::string>& texts) {
    std::vector<const char*> list;
    list.reserve(texts.size());
    for (const std::string& text : texts)
        list.push_back(text.c_str());
    return list;
}

// A name already stored may always be stored again: it replaces.
bool roomFor(const void* stored, size_t count, size_t limit) {
    // Only tests the pointer for null. With 4096 channels held and a limit of 4096, a new name
    // finds no room, but one of the 4096 can still be replaced.
    return stored != nullptr || count < limit;
}

} // namespace

// Throws where roomFor answers false. The limit itself is reachable: with a limit of 256, the
// 256th entry passes at 255 held and the next is refused.
void StationState::checkRoom(bool replacing, size_t held, size_t limit, const char* what) {
    if (!replacing && held >= limit)
        throw StationRefusal("the station holds " + std::to_string(held) + " " + what +
                             ", its limit");
}

StationState::StationState(StationLimits limits)
    : limits_(limits), catalogue_(Ravelin_createCCTVState()) {}

// The catalogue sits behind a pointer, so the copy makes its own and fills it by export. The
// cache_ is not copied, since it holds addresses inside the other state's sets. The observer and
// the change hook are taken over, so both states tell the same ones.
StationState::StationState(const StationState& other)
    : limits_(other.limits_), positionCount_(other.positionCount_),
      runningTours_(other.runningTours_), sets_(other.sets_), catalogue_(Ravelin_createCCTVState()),
      patternTypeConfig_(other.patternTypeConfig_), configInts_(other.configInts_),
      configSubscribers_(other.configSubscribers_), observer_(other.observer_),
      changeHook_(other.changeHook_) {
    other.catalogue_->exportTo(catalogue_.get());
}

// The copy is finished before this state is touched, so a copy that throws leaves it as it was.
// The inner assignment needs the move assignment; without one it would call this operator again
// without end.
StationState& StationState::operator=(const StationState& other) {
    if (this != &other)
        *this = StationState(other);
    return *this;
}

StationState::~StationState() = default;

// The cache keeps the addresses of sets and of their positions, so both containers must leave
// their entries in place when others are added.
PatternSetState& StationState::findOrAddPatternSet(std::string_view set) {
    auto found = sets_.find(set);
    if (found == sets_.end()) {
        // Checked before the insertion, so a refused set leaves nothing behind.
        checkRoom(false, sets_.size(), limits_.patternSets, "pattern sets");
        found = sets_.emplace(std::string(set), PatternSetState{}).first;
        found->second.layoutType = kInitialLayoutType;
    }
    // Given the map's own key and not the caller's text, which may not live beyond the call.
    cache_.remember(found->first, &found->second);
    return found->second;
}

const PatternSetState* StationState::findPatternSet(std::string_view set) const {
    const auto found = sets_.find(set);
    return found == sets_.end() ? nullptr : &found->second;
}

// A set nobody has used yet answers with the type it would be created with, so asking never has to
// create it. The view points into the stored text and holds until the layout changes.
std::string_view StationState::layoutType(std::string_view set) const {
    const PatternSetState* found = findPatternSet(set);
    return found ? std::string_view(found->layoutType) : kInitialLayoutType;
}

bool StationState::holdsPosition(std::string_view set, std::string_view name) const {
    const PatternSetState* found = findPatternSet(set);
    return found != nullptr && found->positions.contains(name);
}

PositionState* StationState::findOrAddPosition(std::string_view set, std::string_view name,
                                               int number) {
    // Before the set is made: a refused position leaves no set behind. Only
    // at the limit does it cost a lookup.
    if (positionCount_ >= limits_.positions)
        checkRoom(holdsPosition(set, name), positionCount_, limits_.positions, "positions");
    // The set comes first because the cache's slots belong to the set it holds. Reading the slot
    // earlier could yield a position of another set.
    auto& positions = patternSet(set).positions; // the cache now holds this set
    PositionState*& cached = cache_.at(static_cast<size_t>(number));
    // An empty slot only means that the position was not looked up since the set entered the
    // cache; the map may well hold it. The count over all sets therefore grows only on a real
    // insertion. As cached is a reference, assigning it fills the slot.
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

// Returns the current type as a first report, so the subscriber need not wait for a change. One
// pad may subscribe several times with different cookies and gets a report for each.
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

// Removes the subscriber from the settings list and from every set. A subscriber with no
// subscription at all causes no changed().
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
    // The option may stand anywhere in the text. Without it, a request for the type already shown
    // still informs the observer and all subscribers of the set.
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
    // Ahead of position(), so that a bad port is refused before the state is touched.
    checkPorts("SetLayoutSource", source);
    PositionState* state = position(set, source.sourceId);
    if (state == nullptr)
        return false;
    storeSource(state->source, source);
    // A new source starts afresh: play mode, seek and play state given for the previous camera do
    // not carry over, even if the same camera is placed again.
    state->playMode.clear();
    state->lastSeek.reset();
    state->play = {};
    if (observer_ != nullptr)
        observer_->sourceChanged(set, source.sourceId, &source);
    changed();
    return true;
}

// The entry is emptied in place, not erased. The cached pointer to it stays valid, and it still
// counts in positionCount_.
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

bool StationState::doPlayCmd(std::string_view set, std::string_view name, std::string_view mode,
                             double now) {
    PositionState* state = position(set, name);
    if (state == nullptr)
        return false;
    state->playMode = mode;
    // The play state is brought up to now under the old mode before the new one is applied;
    // playSeek keeps the same order.
    state->play.advanceTo(now);
    state->play.playMode(mode, now);
    // Back to live, no seek is in force any more.
    if (mode == "Live")
        state->lastSeek.reset();
    if (observer_ != nullptr)
        observer_->playCommanded(set, name, mode);
    changed();
    return true;
}

bool StationState::playSeek(std::string_view set, std::string_view name, const SeekCommand& seek,
                            double now) {
    PositionState* state = position(set, name);
    if (state == nullptr)
        return false;
    state->play.advanceTo(now);
    // The play state gets whole seconds only. The milliseconds are kept in lastSeek, for the
    // observer and the report.
    state->play.seek(seek.mode, seek.time.seconds, now);
    // An existing record is reused, so texts that are equal are not copied again.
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

// Stops only the stepping: the layout and the sources shown last stay as they are.
void StationState::stopTour(std::string_view set) {
    PatternSetState& state = patternSet(set);
    setRunningTour(state, {});
    state.tour = {};
    state.tourNote.clear();
    changed();
}

TourStart StationState::switchTour(std::string_view set, std::string_view tour, double now) {
    TourStart start;
    // Looked up before the set, so an unknown tour neither creates a set nor disturbs the tour
    // that is running.
    const CctvTourRec* stored = catalogue_->getTour(std::string(tour).c_str());
    if (stored == nullptr)
        return start;
    TourProgress progress;
    // Unknown patterns are skipped and handed back for the caller to report. The steps are names,
    // so a pattern stored anew while the tour runs is shown in its new form at its next turn, but
    // an item skipped here does not join later.
    for (const std::string& item : stored->items) {
        if (catalogue_->getPattern(item.c_str()) != nullptr)
            progress.steps.push_back(item);
        else
            start.unknownItems.push_back(item);
    }
    // 0 rounds means no end, and a negative number counts as 0. Param1 10 and param2 2 at time
    // 1000 give a dwell of 10, two rounds and the next step at 1010.
    progress.rounds = std::max(stored->tourParam2, 0);
    progress.dwell = stored->tourParam1 > 0 ? stored->tourParam1 : kDefaultDwell;
    progress.nextAt = now + progress.dwell;
    PatternSetState& state = patternSet(set);
    // Any earlier tour of the set ends here too, and the note stays to tell why nothing runs.
    if (progress.steps.empty()) {
        setRunningTour(state, {});
        state.tour = {};
        state.tourNote = "tour '" + stored->tour + "' names no pattern this station knows";
        start.outcome = TourStart::Outcome::NothingToShow;
        changed();
        return start;
    }
    setRunningTour(state, tour);
    state.tour = std::move(progress);
    state.tourNote.clear();
    start.outcome = TourStart::Outcome::Started;
    // Reads its step from state.tour, so it has to follow the assignment above. The first pattern
    // is shown at once.
    showTourStep(std::string(set), state, start.reports);
    changed();
    return start;
}

// Keeps runningTours_ equal to the number of sets with a tour: replacing one tour by another adds
// and takes 1, and stopping a stopped set changes nothing. The old name must be read before it is
// overwritten.
void StationState::setRunningTour(PatternSetState& state, std::string_view tour) {
    runningTours_ += tour.empty() ? 0 : 1;
    runningTours_ -= state.runningTour.empty() ? 0 : 1;
    state.runningTour = tour;
}

void StationState::showTourStep(const std::string& set, PatternSetState& state,
                                std::vector<LayoutReport>& reports) {
    // A copy: applying the pattern may add the set's positions, never the set.
    const std::string pattern = state.tour.steps[state.tour.step];
    applyPattern(set, pattern, reports);
}

// Moves each due set by one step at most per call, however late the call comes.
std::vector<LayoutReport> StationState::advanceTours(double now) {
    std::vector<LayoutReport> reports;
    for (auto& [name, state] : sets_) {
        TourProgress& tour = state.tour;
        if (state.runningTour.empty() || tour.nextAt > now)
            continue;
        // After the last of three steps, step goes from 2 to 3, wraps to 0 and the next round
        // begins.
        if (++tour.step == tour.steps.size()) {
            tour.step = 0;
            ++tour.round;
        }
        // With 2 rounds the tour ends when round reaches 3. That is noticed only at the next due
        // time, so the last pattern still gets its full dwell.
        if (tour.rounds > 0 && tour.round > tour.rounds) {
            // Written first, since the two lines after it clear the name and the rounds it quotes.
            state.tourNote = "tour '" + state.runningTour + "' ended after " +
                             std::to_string(tour.rounds) + " round" + (tour.rounds == 1 ? "" : "s");
            setRunningTour(state, {});
            tour = {};
            changed();
            continue;
        }
        // A station that was busy or asleep goes on from now, not in a burst.
        tour.nextAt += tour.dwell;
        // With nextAt 100 and dwell 10, a call at 103 sets 110 and keeps the beat. A call at 125
        // finds 110 already past and sets 135.
        if (tour.nextAt <= now)
            tour.nextAt = now + tour.dwell;
        // Safe for the loop over sets_ only as long as applying a pattern adds no set.
        showTourStep(name, state, reports);
        changed();
    }
    return reports;
}

// Empty when no tour runs, so there is nothing to wait for.
std::optional<double> StationState::earliestTourStep() const {
    std::optional<double> next;
    for (const auto& [name, state] : sets_)
        if (!state.runningTour.empty() && (!next || state.tour.nextAt < *next))
            next = state.tour.nextAt;
    return next;
}

bool StationState::applyPattern(std::string_view set, std::string_view pattern,
                                std::vector<LayoutReport>& reports) {
    const CctvPatternRec* stored = catalogue_->getPattern(std::string(pattern).c_str());
    if (stored == nullptr)
        return false;
    // Copied out first: the catalogue's record is only lent for the moment.
    const CctvPatternRec shown = *stored;
    // The pattern's own options decide here whether an equal type is skipped. The sources below
    // are placed in either case.
    std::vector<LayoutReport> owed =
        setActiveLayoutPattern(set, shown.patternType, shown.patternOptions);
    reports.insert(reports.end(), owed.begin(), owed.end());
    // The channel at index 0 goes to D1 and so on up to D16. Positions beyond the pattern's list
    // keep what they show.
    for (size_t i = 0; i < shown.channels.size() && i < 16; ++i) {
        std::string name = "D";
        name += std::to_string(i + 1);
        if (const NetworkVideoSourceRec* channel =
                catalogue_->getChannel(shown.channels[i].c_str())) {
            // setLayoutSource finds the position by sourceId, so the copy takes the position's
            // name while the catalogue's channel keeps its own.
            NetworkVideoSourceRec placed = *channel;
            placed.sourceId = name;
            setLayoutSource(set, placed);
        } else {
            removeLayoutSource(set, name);
        }
    }
    return true;
}

// Two kinds of failure: a bad port throws, a full catalogue returns false. Positions hold their
// own copies, so replacing a channel does not alter a camera already placed.
bool StationState::addChannel(const NetworkVideoSourceRec& channel) {
    checkPorts("AddChannel", channel);
    if (!roomFor(catalogue_->getChannel(channel.sourceId.c_str()), catalogue_->channelCount(),
                 limits_.channels))
        return false;
    catalogue_->AddChannel(channel);
    changed();
    return true;
}

bool StationState::addPattern(const CctvPatternRec& pattern) {
    if (!roomFor(catalogue_->getPattern(pattern.pattern.c_str()), catalogue_->patternCount(),
                 limits_.patterns))
        return false;
    // The channel names are not checked here but looked up when the pattern is applied, so a
    // pattern may be stored before its channels.
    const std::vector<const char*> names = pointers(pattern.channels);
    catalogue_->AddPattern(pattern.pattern.c_str(), pattern.patternType.c_str(),
                           pattern.patternOptions.c_str(), static_cast<int>(names.size()),
                           names.data());
    changed();
    return true;
}

bool StationState::addTour(const CctvTourRec& tour) {
    if (!roomFor(catalogue_->getTour(tour.tour.c_str()), catalogue_->tourCount(), limits_.tours))
        return false;
    // A running tour is not affected, as it works from the steps and times taken when it started.
    const std::vector<const char*> names = pointers(tour.items);
    catalogue_->AddTour(tour.tour.c_str(), tour.tourParam1, tour.tourParam2,
                        static_cast<int>(names.size()), names.data());
    changed();
    return true;
}

std::string_view StationState::labelOf(const NetworkVideoSourceRec& source) const {
    if (!source.label.empty())
        return source.label;
    // Looked up at each call, so an unlabelled source follows a later change of the channel's
    // label. The view points into the source or the catalogue and lasts no longer than that
    // record.
    const NetworkVideoSourceRec* channel =
        catalogue_->findChannelAt(source.address, source.sourceNo);
    return channel != nullptr ? std::string_view(channel->label) : std::string_view();
}

void StationState::setPatternTypeConfig(std::string_view patternType, std::string_view setting,
                                        int value) {
    patternTypeConfig_.insert_or_assign({std::string(patternType), std::string(setting)}, value);
    changed();
}

void StationState::subscribePatternTypeConfig(uint64_t subscriber) {
    // Subscribing again changes nothing and is not announced.
    if (configSubscribers_.insert(subscriber).second)
        changed();
}

int StationState::getPatternTypeConfig(std::string_view patternType,
                                       std::string_view setting) const {
    const auto found = patternTypeConfig_.find({std::string(patternType), std::string(setting)});
    // A setting never stored reads as 0, the same as one stored as 0.
    return found == patternTypeConfig_.end() ? 0 : found->second;
}

void StationState::setConfigInt(std::string_view key, int value) {
    configInts_.insert_or_assign(std::string(key), value);
    changed();
}

} // namespace kx::station
