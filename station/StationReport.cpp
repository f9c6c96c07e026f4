// The station's state as JSON, with every password masked.
#include "station/StationReport.h"

#include "Vidframe/PatternGrids.h"
#include "station/StationTimeZone.h"

namespace kx::station {

namespace {

using nlohmann::json;

// Builds the report from the inside out: small helpers turn a source, play state, position, tour
// or pattern set into JSON, and stationReport joins them with the pads and the settings. The
// catalogue takes another path: it exports itself into CatalogueJson, which implements the
// interface the export writes to and collects what it receives. Both paths describe a source
// through sourceJson, so the LoginFields choice handed down from stationReport takes effect in
// that one place. reportLine then turns the finished value into text.
json sourceJson(const NetworkVideoSourceRec& source, LoginFields logins) {
    json record = {
        {"sourceId", source.sourceId},   {"address", source.address},
        {"livePort", source.livePort},   {"playbackPort", source.playbackPort},
        {"cmdPort", source.cmdPort},     {"label", source.label},
        {"sourceNo", source.sourceNo},   {"streamQuality", source.streamQuality},
        {"transport", source.transport}, {"streamOptions", source.streamOptions},
    };
    if (logins == LoginFields::Masked) {
        record["userName"] = source.userName;
        // A secret never leaves the station.
        record["password"] = source.password.empty() ? "" : "***";
    }
    return record;
}

// Anchored, not sampled: the same state gives the same report at any time,
// and a page advances the picture's time itself.
json playJson(const video::PlayState& play) {
    if (play.live())
        return {{"mode", "live"}, {"rate", 1}, {"time", nullptr}, {"since", nullptr}};
    // The pair of time and since fixes one point of the playback: with since 1000, time 400 and
    // rate 2, the picture at 1010 is that of 420. A paused picture gets rate 0, so the same sum
    // leaves it standing at time.
    return {{"mode", play.paused() ? "paused" : "recorded"},
            {"rate", play.paused() ? 0.0 : play.rate()},
            {"time", play.timeAt(play.since())},
            {"since", play.since()}};
}

json positionJson(const StationState& state, const PositionState& position, LoginFields logins) {
    json seek = nullptr;
    if (position.lastSeek)
        seek = {
            {"seconds", position.lastSeek->time.seconds},
            {"milliseconds", position.lastSeek->time.milliseconds},
            {"mode", position.lastSeek->mode},
            {"text1", position.lastSeek->text1},
            {"text2", position.lastSeek->text2},
            {"text3", position.lastSeek->text3},
        };
    return {
        {"source", position.source ? sourceJson(*position.source, logins) : json(nullptr)},
        {"label", position.source ? std::string(state.labelOf(*position.source)) : std::string()},
        {"playMode", position.playMode},
        {"lastSeek", std::move(seek)},
        {"play", playJson(position.play)},
    };
}

json tourJson(const PatternSetState& set) {
    // The empty name alone marks a set without a tour, as it does in advanceTours.
    if (set.runningTour.empty())
        return nullptr;
    // The step is kept from 0 and reported from 1: on the first of three patterns this gives step
    // 1 of steps 3. The round is passed on as it is kept.
    const TourProgress& tour = set.tour;
    return {{"step", tour.step + 1}, {"steps", tour.steps.size()}, {"round", tour.round},
            {"rounds", tour.rounds}, {"dwell", tour.dwell},        {"nextAt", tour.nextAt}};
}

json gridJson(std::string_view patternType) {
    const PatternGrid* grid = findPatternGrid(patternType);
    return grid == nullptr ? json(nullptr) : json{{"x", grid->x}, {"y", grid->y}};
}

json patternSetJson(const StationState& state, const PatternSetState& set, LoginFields logins) {
    // Made as an object because a plain json value starts as null: a set without positions then
    // reports {} and not null. The array below does the same for subscriptions.
    json positions = json::object();
    for (const auto& [name, position] : set.positions)
        positions[name] = positionJson(state, position, logins);
    json subscriptions = json::array();
    for (const LayoutSubscription& subscription : set.subscriptions)
        subscriptions.push_back(
            {{"pad", subscription.subscriber}, {"cookie", subscription.cookie}});
    return {
        {"layoutType", set.layoutType},
        {"grid", gridJson(set.layoutType)},
        {"runningTour", set.runningTour},
        {"tour", tourJson(set)},
        {"tourNote", set.tourNote},
        {"positions", std::move(positions)},
        {"subscriptions", std::move(subscriptions)},
    };
}

// The catalogue as JSON, from what it would send to be stored again.
class CatalogueJson final : public CCTVStateIntf {
public:
    explicit CatalogueJson(LoginFields logins) : logins_(logins) {}

    // Keyed by sourceId, so a second channel under the same id would replace the first.
    void AddChannel(const NetworkVideoSourceRec& channel) override {
        channels[channel.sourceId] = sourceJson(channel, logins_);
    }
    void AddChannel_SM(const NetworkVideoSourceRec& channel, char*, char*, char*) override {
        AddChannel(channel);
    }
    void AddPattern(const char* pattern, const char* patternType, const char* patternOptions,
                    int count, const char* const* names) override {
        // The names are copied, so the report does not depend on the caller's pointers after the
        // export. A count of 0 gives an empty array.
        patterns[pattern] = {{"patternType", patternType},
                             {"options", patternOptions},
                             {"channels", std::vector<std::string>(names, names + count)}};
    }
    void AddTour(const char* tour, int tourParam1, int tourParam2, int count,
                 const char* const* names) override {
        tours[tour] = {{"param1", tourParam1},
                       {"param2", tourParam2},
                       {"items", std::vector<std::string>(names, names + count)}};
    }
    // The station's settings are reported from its own store.
    void SetPatternTypeConfig(const char*, const char*, int) override {}

    json channels = json::object();
    json patterns = json::object();
    json tours = json::object();

private:
    LoginFields logins_;
};

json zoneJson(double now) {
    // Asked for at now, since a zone's offset can differ between summer and winter.
    const TimeZoneInfo zone = stationTimeZone(now);
    return {{"name", zone.name}, {"abbreviation", zone.abbreviation}, {"offset", zone.offset}};
}

} // namespace

json stationReport(const StationState& state, const std::vector<LinkedPad>& pads,
                   LoginFields logins, double now) {
    json linkedPads = json::array();
    for (const LinkedPad& pad : pads)
        linkedPads.push_back({{"pad", pad.id},
                              {"name", pad.name},
                              {"peer", pad.peer},
                              {"linkedAt", pad.linkedAt},
                              {"applied", pad.applied},
                              {"rejected", pad.rejected}});
    json sets = json::object();
    for (const auto& [name, set] : state.patternSets())
        sets[name] = patternSetJson(state, set, logins);
    CatalogueJson catalogue(logins);
    // The export must run before the three objects are moved out of the collector below.
    state.catalogue().exportTo(&catalogue);
    json patternTypeConfig = json::object();
    // Splits the pair key into two levels: a 1 stored under (type, setting) becomes {type:
    // {setting: 1}}. Indexing a null value by text turns it into an object, so the inner level
    // needs no setup.
    for (const auto& [key, value] : state.patternTypeConfig())
        patternTypeConfig[key.first][key.second] = value;
    json config = json::object();
    for (const auto& [key, value] : state.configInts())
        config[key] = value;
    return {
        {"timeZone", zoneJson(now)},
        {"pads", pads.size()},
        {"linkedPads", std::move(linkedPads)},
        {"patternSets", std::move(sets)},
        {"channels", std::move(catalogue.channels)},
        {"patterns", std::move(catalogue.patterns)},
        {"tours", std::move(catalogue.tours)},
        {"patternTypeConfig", std::move(patternTypeConfig)},
        {"config", std::move(config)},
    };
}

std::string reportLine(const json& report) {
    // Indent -1 puts everything on one line, and a line break inside a text is written as an
    // escape, so one line stays one report. The library's default error handler would throw on a
    // byte that is not UTF-8.
    return report.dump(-1, ' ', true, json::error_handler_t::replace);
}

} // namespace kx::station
