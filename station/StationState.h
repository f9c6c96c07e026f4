// What a monitor station holds: per pattern set the layout type, the source,
// play mode, last seek and play clock of each position, the running tour and
// the layout subscriptions; and for the whole station its catalogue of
// channels, patterns and tours (the platform's store) and the pattern-type
// settings it was given. No I/O and no clock of its own: the station applies
// decoded commands here with the time they arrive, and sends the layout
// reports this returns.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Basekit/CTimestamp.h"
#include "Basekit/SameText.h"
#include "Sourcebank/NetworkVideoSourceRec.h"
#include "Vidframe/CCTVState.h"
#include "station/StationLimits.h"
#include "station/StationStateObserver.h"
#include "station/video/PlayState.h"
#include "station/video/PositionNumber.h"

namespace kx::station {

struct SeekState {
    CTimestamp time;
    std::string mode; // "Forward", "Backward", "Absolute"
    std::string text1;
    std::string text2;
    std::string text3;
    bool operator==(const SeekState&) const = default;
};

// A seek as a command gives it, its texts still the command's: the state
// copies into its SeekState only what changed.
struct SeekCommand {
    SeekCommand() = default;
    SeekCommand(CTimestamp time, std::string_view mode, std::string_view text1,
                std::string_view text2, std::string_view text3)
        : time(time), mode(mode), text1(text1), text2(text2), text3(text3) {}
    // A seek kept before, given again.
    SeekCommand(const SeekState& seek)
        : SeekCommand(seek.time, seek.mode, seek.text1, seek.text2, seek.text3) {}

    CTimestamp time;
    std::string_view mode;
    std::string_view text1;
    std::string_view text2;
    std::string_view text3;
};

struct PositionState {
    std::optional<NetworkVideoSourceRec> source; // sourceId is the position
    // Both are about the video at the position, so placing or removing a
    // source clears them.
    std::string playMode;
    std::optional<SeekState> lastSeek;
    // What the position shows, from its play modes and seeks.
    video::PlayState play;
};

// Who asked for "LayoutChange" reports of a pattern set, and with what cookie.
struct LayoutSubscription {
    uint64_t subscriber;
    std::string cookie;
    bool operator==(const LayoutSubscription&) const = default;
};

// One OnDisplayEvent(0, patternType, cookie) owed to a subscriber.
struct LayoutReport {
    uint64_t subscriber;
    std::string cookie;
    std::string patternType;
    bool operator==(const LayoutReport&) const = default;
};

// Where a running tour stands.
struct TourProgress {
    std::vector<std::string> steps; // the tour's items the catalogue knew at its start
    size_t step = 0;                // 0-based, the one shown
    int round = 1;
    int rounds = 0;    // 0: until stopped
    double dwell = 0;  // seconds each step stays
    double nextAt = 0; // unix seconds of the next step
};

struct PatternSetState {
    std::string layoutType;
    std::map<std::string, PositionState, std::less<>> positions; // only positions ever used
    std::string runningTour;                                     // empty: none
    TourProgress tour;                                           // while runningTour is set
    std::string tourNote; // why the last tour asked for does not run, or how it ended
    std::vector<LayoutSubscription> subscriptions;
};

// What became of a SwitchTour.
struct TourStart {
    enum class Outcome { Started, UnknownTour, NothingToShow };
    Outcome outcome = Outcome::UnknownTour;
    std::vector<std::string> unknownItems; // skipped
    std::vector<LayoutReport> reports;     // of the first step's layout
};

// One per station, on the loop's thread. Pattern sets come into being on
// first use with the initial layout type. Calls that name no valid position
// or tour return false and change nothing. Pattern sets and positions past
// the limits, and sources with a port outside 0 to 65535, throw
// StationRefusal and change nothing (catalogue definitions past theirs
// return false).
class StationState {
public:
    // A tour step stays this long when its tour says 0.
    static constexpr double kDefaultDwell = 10;
    static constexpr std::string_view kInitialLayoutType = "2x2";
    // The option word that makes a layout request a no-op when the type is unchanged.
    static constexpr std::string_view kSkipWhenSameType = ":skip_when_same_type:";

    // 1 to 16 for the positions D1 to D16, 0 for any other name.
    static constexpr int positionNumber(std::string_view name) {
        return video::positionNumber(name);
    }

    explicit StationState(StationLimits limits = {});
    // A copy has a catalogue of its own with the same definitions.
    StationState(const StationState& other);
    StationState& operator=(const StationState& other);
    StationState(StationState&&) noexcept = default;
    StationState& operator=(StationState&&) noexcept = default;
    ~StationState();

    // Told of every change of layouts, sources, play modes and seeks from now
    // on; null: nobody. Not owned; outlives this or is unset first.
    void setObserver(StationStateObserver* observer) { observer_ = observer; }
    // Called after each change is applied, from inside the call that made it
    // (so it must not change the state); calls that change nothing do not
    // call it. Empty: nobody is told.
    void setChangeHook(std::function<void()> hook) { changeHook_ = std::move(hook); }

    // Subscribes to layout changes of the set (once per subscriber and
    // cookie) and returns the report owed at once.
    LayoutReport subscribeLayoutChange(uint64_t subscriber, std::string_view set,
                                       std::string_view cookie);
    // Drops every subscription of a subscriber that is gone.
    void removeSubscriber(uint64_t subscriber);

    // Changes the layout type and returns the reports owed to the set's
    // subscribers; none when options hold kSkipWhenSameType and the type is
    // the current one.
    std::vector<LayoutReport> setActiveLayoutPattern(std::string_view set,
                                                     std::string_view patternType,
                                                     std::string_view options);
    bool setLayoutSource(std::string_view set, const NetworkVideoSourceRec& source);
    bool removeLayoutSource(std::string_view set, std::string_view position);
    // now: unix seconds at the call, for the position's play clock. "Live"
    // also forgets the last seek.
    bool doPlayCmd(std::string_view set, std::string_view position, std::string_view mode,
                   double now);
    bool playSeek(std::string_view set, std::string_view position, const SeekCommand& seek,
                  double now);
    void stopTour(std::string_view set);
    // Starts the catalogue's tour on the set (ending the one running there):
    // its first item known to the catalogue shows at once, as applyPattern
    // shows it, the next after the dwell (see advanceTours). An unknown
    // tour changes nothing; a tour none of whose items is known does not
    // run and leaves a note why.
    TourStart switchTour(std::string_view set, std::string_view tour, double now);
    // Shows the next step of every tour due by now; a tour past its last
    // round ends, its last step left showing. Returns the layout reports owed.
    std::vector<LayoutReport> advanceTours(double now);
    // Unix seconds of the earliest step due; none while no tour runs. Asked
    // after every change: while no tour runs it is a count.
    std::optional<double> nextTourStep() const {
        return runningTours_ == 0 ? std::nullopt : earliestTourStep();
    }
    // Shows a pattern of the catalogue as a pad applies one: its layout type
    // and options, its channels at D1, D2, ..., positions whose channel the
    // catalogue does not know emptied, positions past its list kept. False
    // (and nothing changed) for a pattern the catalogue does not know.
    bool applyPattern(std::string_view set, std::string_view pattern,
                      std::vector<LayoutReport>& reports);

    // The catalogue: a later definition under the same name replaces the
    // earlier one. A new name past the limit is refused: false, nothing stored.
    bool addChannel(const NetworkVideoSourceRec& channel);
    bool addPattern(const CctvPatternRec& pattern);
    bool addTour(const CctvTourRec& tour);
    const CCTVState& catalogue() const { return *catalogue_; }
    const StationLimits& limits() const { return limits_; }
    // The label a position shows: its record's, else that of the catalogue
    // channel with the record's address and source number, else empty.
    std::string_view labelOf(const NetworkVideoSourceRec& source) const;
    void setPatternTypeConfig(std::string_view patternType, std::string_view setting, int value);
    // Subscribers of "PatternTypeConfigChange": told of every setting another pad stores.
    void subscribePatternTypeConfig(uint64_t subscriber);
    const std::set<uint64_t>& patternTypeConfigSubscribers() const { return configSubscribers_; }
    void setConfigInt(std::string_view key, int value);

    const std::map<std::string, PatternSetState, std::less<>>& patternSets() const { return sets_; }
    // Null for a set never used.
    const PatternSetState* findPatternSet(std::string_view set) const;
    // The set's layout type; the initial one for a set never used.
    std::string_view layoutType(std::string_view set) const;
    const std::map<std::pair<std::string, std::string>, int>& patternTypeConfig() const {
        return patternTypeConfig_;
    }
    // 0 for a pair never set.
    int getPatternTypeConfig(std::string_view patternType, std::string_view setting) const;
    const std::map<std::string, int, std::less<>>& configInts() const { return configInts_; }

private:
    // The positions of the set used last, so that the commands of a pad,
    // which name the same set over and over, find a position without two
    // map lookups. Map entries are never erased, so the pointers stay valid;
    // a copy of the state starts with an empty cache of its own.
    class PositionCache {
    public:
        PositionCache() = default;
        PositionCache(const PositionCache&) {}
        PositionCache& operator=(const PositionCache& other) {
            if (this != &other)
                set_ = nullptr;
            return *this;
        }
        // Null unless the set is the one cached.
        PatternSetState* find(std::string_view set) const {
            return set_ != nullptr && sameText(set, *name_) ? set_ : nullptr;
        }
        void remember(const std::string& name, PatternSetState* set) {
            name_ = &name;
            set_ = set;
            positions_.fill(nullptr);
        }
        PositionState*& at(size_t number) { return positions_[number - 1]; }

    private:
        const std::string* name_ = nullptr; // the key of the set's map entry
        PatternSetState* set_ = nullptr;
        std::array<PositionState*, 16> positions_{}; // D1 first; null: not looked up yet
    };

    // Commands name the set used last over and over: that one is found inline.
    PatternSetState& patternSet(std::string_view set) {
        PatternSetState* cached = cache_.find(set);
        return cached != nullptr ? *cached : findOrAddPatternSet(set);
    }
    PatternSetState& findOrAddPatternSet(std::string_view set);
    // Null for a name that is no position. The position of the cached set
    // looked up before is found inline: it exists, so no limit can refuse it.
    PositionState* position(std::string_view set, std::string_view name) {
        const int number = positionNumber(name);
        if (number == 0)
            return nullptr;
        if (cache_.find(set) != nullptr)
            if (PositionState* cached = cache_.at(static_cast<size_t>(number)))
                return cached;
        return findOrAddPosition(set, name, number);
    }
    PositionState* findOrAddPosition(std::string_view set, std::string_view name, int number);
    bool holdsPosition(std::string_view set, std::string_view name) const;
    // Throws StationRefusal when held + 1 would pass limit (unless replacing).
    static void checkRoom(bool replacing, size_t held, size_t limit, const char* what);
    void showTourStep(const std::string& set, PatternSetState& state,
                      std::vector<LayoutReport>& reports);
    // Sets or clears (empty) the set's running tour, keeping runningTours_.
    void setRunningTour(PatternSetState& state, std::string_view tour);
    // nextTourStep while a tour runs: a walk over the sets.
    std::optional<double> earliestTourStep() const;
    void changed() const {
        if (changeHook_)
            changeHook_();
    }

    StationLimits limits_;
    size_t positionCount_ = 0; // positions held over all sets
    // Sets with a tour running: while none runs, which is most of the time,
    // the next step is known without a walk over the sets at every change.
    size_t runningTours_ = 0;
    std::map<std::string, PatternSetState, std::less<>> sets_;
    std::unique_ptr<CCTVState> catalogue_;
    std::map<std::pair<std::string, std::string>, int> patternTypeConfig_;
    std::map<std::string, int, std::less<>> configInts_;
    std::set<uint64_t> configSubscribers_;
    StationStateObserver* observer_ = nullptr; // not owned
    std::function<void()> changeHook_;
    PositionCache cache_;
};

} // namespace kx::station
