// What a monitor station holds: per pattern set the layout type, the source,
// play mode and last seek of each position, the running tour and the layout
// subscriptions; and for the whole station the channels, patterns, tours and
// pattern-type settings it was given. No I/O: the station applies decoded
// commands here and sends the layout reports this returns.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Basekit/CTimestamp.h"
#include "Sourcebank/NetworkVideoSourceRec.h"
#include "station/StationStateObserver.h"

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
};

// Who asked for "LayoutChange" reports of a pattern set, and with what cookie.
struct LayoutSubscription {
    uint64_t subscriber;
    std::string cookie;
    bool operator==(const LayoutSubscription&) const = default;
};

struct PatternSetState {
    std::string layoutType;
    std::map<std::string, PositionState, std::less<>> positions; // only positions ever used
    std::string runningTour;                                     // empty: none
    std::vector<LayoutSubscription> subscriptions;
};

struct StoredPattern {
    std::string patternType;
    std::string options;
    std::vector<std::string> channels; // D1 first
};

struct StoredTour {
    int param1 = 0;
    int param2 = 0;
    std::vector<std::string> items;
};

// One OnDisplayEvent(0, patternType, cookie) owed to a subscriber.
struct LayoutReport {
    uint64_t subscriber;
    std::string cookie;
    std::string patternType;
    bool operator==(const LayoutReport&) const = default;
};

// One per station, on the loop's thread. Pattern sets come into being on
// first use with the initial layout type. Calls that name no valid position
// or tour return false and change nothing.
class StationState {
public:
    static constexpr std::string_view kInitialLayoutType = "2x2";
    // The option word that makes a layout request a no-op when the type is unchanged.
    static constexpr std::string_view kSkipWhenSameType = ":skip_when_same_type:";

    // 1 to 16 for the positions D1 to D16, 0 for any other name. Inline:
    // every command that names a position asks it.
    static constexpr int positionNumber(std::string_view name) {
        if (name.size() < 2 || name.size() > 3 || name[0] != 'D' || name[1] < '1' || name[1] > '9')
            return 0;
        const int first = name[1] - '0';
        if (name.size() == 2)
            return first;
        if (name[2] < '0' || name[2] > '9')
            return 0;
        const int number = first * 10 + (name[2] - '0');
        return number <= 16 ? number : 0;
    }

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
    bool doPlayCmd(std::string_view set, std::string_view position, std::string_view mode);
    bool playSeek(std::string_view set, std::string_view position, const SeekCommand& seek);
    void stopTour(std::string_view set);
    // Only a tour known from addTour can run.
    bool switchTour(std::string_view set, std::string_view tour);

    // A later definition under the same name replaces the earlier one.
    void addChannel(const NetworkVideoSourceRec& channel);
    void addPattern(std::string_view name, StoredPattern pattern);
    void addTour(std::string_view name, StoredTour tour);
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
    const std::map<std::string, NetworkVideoSourceRec, std::less<>>& channels() const {
        return channels_;
    }
    const std::map<std::string, StoredPattern, std::less<>>& patterns() const { return patterns_; }
    const std::map<std::string, StoredTour, std::less<>>& tours() const { return tours_; }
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
            return set_ != nullptr && set == *name_ ? set_ : nullptr;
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

    PatternSetState& patternSet(std::string_view set);
    PositionState* position(std::string_view set, std::string_view name);
    void changed() const;

    std::map<std::string, PatternSetState, std::less<>> sets_;
    std::map<std::string, NetworkVideoSourceRec, std::less<>> channels_;
    std::map<std::string, StoredPattern, std::less<>> patterns_;
    std::map<std::string, StoredTour, std::less<>> tours_;
    std::map<std::pair<std::string, std::string>, int> patternTypeConfig_;
    std::map<std::string, int, std::less<>> configInts_;
    std::set<uint64_t> configSubscribers_;
    StationStateObserver* observer_ = nullptr; // not owned
    std::function<void()> changeHook_;
    PositionCache cache_;
};

} // namespace kx::station
