// The local store of a video box's data, kept in ordered maps by name. Name
// lists arrive as (count, array) from commands and from the pad, so they are
// read defensively: never past count, a null entry read as the empty text.
#include "Vidframe/CCTVState.h"

#include <map>
#include <string_view>
#include <utility>

namespace kx {

// Appends after whatever the list already holds, so calls for several patterns build one combined
// list. The list must not be this record's own channels, because a vector cannot insert a range of
// itself.
void CctvPatternRec::addTo(std::vector<std::string>& list) const {
    list.insert(list.end(), channels.begin(), channels.end());
}

namespace {

// The test comes first because building a std::string from a null pointer is undefined.
std::string textOrEmpty(const char* text) { return text == nullptr ? std::string() : text; }

// A negative count or a null array gives no names.
std::vector<std::string> copyNames(int count, const char* const* names) {
    std::vector<std::string> copied;
    // This must come before the cast below: a count of -1 turned into size_t is a huge number, and
    // reserve would throw.
    if (names == nullptr || count <= 0)
        return copied;
    copied.reserve(static_cast<size_t>(count));
    // A null entry keeps its place as an empty text, so later names do not shift: "a", null, "c"
    // with count 3 gives "a", "", "c", and "c" is still the third position.
    for (int i = 0; i < count; ++i)
        copied.push_back(textOrEmpty(names[i]));
    return copied;
}

// Looks a name up in one of the maps; a null name is the empty name.
template <typename Map>
const typename Map::mapped_type* findByName(const Map& map, const char* name) {
    // Searching by string_view compiles only for maps with a transparent comparator, so settings_,
    // keyed by a pair, is searched in GetPatternTypeConfig instead.
    auto found = map.find(std::string_view(name == nullptr ? "" : name));
    // The result points at the record inside the map, not at a copy; storing the same name again
    // overwrites that very record.
    return found == map.end() ? nullptr : &found->second;
}

// One store per pad or station; used from its owner's thread only.
class LocalCCTVState final : public CCTVState {
public:
    void AddChannel(const NetworkVideoSourceRec& channel) override {
        channels_.insert_or_assign(channel.sourceId, channel);
    }

    // The three texts mean nothing to the store; the channel is kept as by AddChannel.
    void AddChannel_SM(const NetworkVideoSourceRec& channel, char*, char*, char*) override {
        AddChannel(channel);
    }

    void AddPattern(const char* pattern, const char* patternType, const char* patternOptions,
                    int count, const char* const* names) override {
        CctvPatternRec stored;
        stored.pattern = textOrEmpty(pattern);
        stored.patternType = textOrEmpty(patternType);
        stored.patternOptions = textOrEmpty(patternOptions);
        stored.channels = copyNames(count, names);
        // The key is a copy, finished before stored is moved away: the record keeps its own name
        // as well, and exportTo sends that one.
        std::string key = stored.pattern;
        patterns_.insert_or_assign(std::move(key), std::move(stored));
    }

    void AddTour(const char* tour, int tourParam1, int tourParam2, int count,
                 const char* const* names) override {
        CctvTourRec stored;
        stored.tour = textOrEmpty(tour);
        stored.tourParam1 = tourParam1;
        stored.tourParam2 = tourParam2;
        stored.items = copyNames(count, names);
        std::string key = stored.tour;
        tours_.insert_or_assign(std::move(key), std::move(stored));
    }

    void SetPatternTypeConfig(const char* patternType, const char* settingName,
                              int value) override {
        settings_.insert_or_assign({textOrEmpty(patternType), textOrEmpty(settingName)}, value);
    }

    const CctvPatternRec* getPattern(const char* name) const override {
        return findByName(patterns_, name);
    }

    const NetworkVideoSourceRec* getChannel(const char* sourceId) const override {
        return findByName(channels_, sourceId);
    }

    const CctvTourRec* getTour(const char* name) const override { return findByName(tours_, name); }

    bool exportTourTo(const char* tour, CCTVStateIntf* target) const override {
        const CctvTourRec* stored = getTour(tour);
        // Both cases are tested before anything is sent, so false means the target saw no call.
        if (stored == nullptr || target == nullptr)
            return false;
        sendTour(*stored, target);
        return true;
    }

    // The target must not be null; unlike exportTourTo, nothing here tests it.
    void exportTo(CCTVStateIntf* target) const override {
        for (const auto& [id, channel] : channels_)
            target->AddChannel(channel);
        for (const auto& [name, pattern] : patterns_) {
            // The pointer array lives for this one pass of the loop. With no channels the count is
            // 0 and data() may be null, which copyNames reads as no names.
            const std::vector<const char*> names = pointers(pattern.channels);
            target->AddPattern(pattern.pattern.c_str(), pattern.patternType.c_str(),
                               pattern.patternOptions.c_str(), static_cast<int>(names.size()),
                               names.data());
        }
        for (const auto& [name, tour] : tours_)
            sendTour(tour, target);
        for (const auto& [key, value] : settings_)
            target->SetPatternTypeConfig(key.first.c_str(), key.second.c_str(), value);
    }

    const NetworkVideoSourceRec* findChannelAt(const std::string& address,
                                               int sourceNo) const override {
        // Walks the channels in sourceId order, as no index by address exists: if "cam1" and
        // "cam2" share address and number, "cam1" is returned.
        for (const auto& [id, channel] : channels_)
            if (channel.address == address && channel.sourceNo == sourceNo)
                return &channel;
        return nullptr;
    }

    size_t channelCount() const override { return channels_.size(); }
    size_t patternCount() const override { return patterns_.size(); }
    size_t tourCount() const override { return tours_.size(); }

    int GetPatternTypeConfig(const char* patternType, const char* settingName) const override {
        auto found = settings_.find({textOrEmpty(patternType), textOrEmpty(settingName)});
        // A stored 0 and a pair never set look the same to the caller.
        return found == settings_.end() ? 0 : found->second;
    }

private:
    // The pointers borrow from texts, which must outlive the list and stay unchanged while it is
    // used.
    static std::vector<const char*> pointers(const std::vector<std::string>& texts) {
        std::vector<const char*> list;
        list.reserve(texts.size());
        for (const std::string& text : texts)
            list.push_back(text.c_str());
        return list;
    }

    static void sendTour(const CctvTourRec& tour, CCTVStateIntf* target) {
        const std::vector<const char*> names = pointers(tour.items);
        target->AddTour(tour.tour.c_str(), tour.tourParam1, tour.tourParam2,
                        static_cast<int>(names.size()), names.data());
    }

    // std::less<> lets lookups by string_view skip building a key.
    std::map<std::string, NetworkVideoSourceRec, std::less<>> channels_;
    std::map<std::string, CctvPatternRec, std::less<>> patterns_;
    std::map<std::string, CctvTourRec, std::less<>> tours_;
    // Pairs sort by pattern type, then by setting name, so exportTo sends the settings of one type
    // together.
    std::map<std::pair<std::string, std::string>, int> settings_;
};

} // namespace

std::unique_ptr<CCTVState> Ravelin_createCCTVState() { return std::make_unique<LocalCCTVState>(); }

} // namespace kx
