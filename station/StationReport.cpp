// The station's state as JSON, with every password masked.
#include "station/StationReport.h"

namespace kx::station {

namespace {

using nlohmann::json;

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

json positionJson(const PositionState& position, LoginFields logins) {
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
        {"playMode", position.playMode},
        {"lastSeek", std::move(seek)},
    };
}

json patternSetJson(const PatternSetState& set, LoginFields logins) {
    json positions = json::object();
    for (const auto& [name, position] : set.positions)
        positions[name] = positionJson(position, logins);
    json subscriptions = json::array();
    for (const LayoutSubscription& subscription : set.subscriptions)
        subscriptions.push_back(
            {{"pad", subscription.subscriber}, {"cookie", subscription.cookie}});
    return {
        {"layoutType", set.layoutType},
        {"runningTour", set.runningTour},
        {"positions", std::move(positions)},
        {"subscriptions", std::move(subscriptions)},
    };
}

} // namespace

json stationReport(const StationState& state, const std::vector<LinkedPad>& pads,
                   LoginFields logins) {
    json linkedPads = json::array();
    for (const LinkedPad& pad : pads)
        linkedPads.push_back({{"pad", pad.id},
                              {"peer", pad.peer},
                              {"linkedAt", pad.linkedAt},
                              {"applied", pad.applied},
                              {"rejected", pad.rejected}});
    json sets = json::object();
    for (const auto& [name, set] : state.patternSets())
        sets[name] = patternSetJson(set, logins);
    json channels = json::object();
    for (const auto& [name, channel] : state.channels())
        channels[name] = sourceJson(channel, logins);
    json patterns = json::object();
    for (const auto& [name, pattern] : state.patterns())
        patterns[name] = {{"patternType", pattern.patternType},
                          {"options", pattern.options},
                          {"channels", pattern.channels}};
    json tours = json::object();
    for (const auto& [name, tour] : state.tours())
        tours[name] = {{"param1", tour.param1}, {"param2", tour.param2}, {"items", tour.items}};
    json patternTypeConfig = json::object();
    for (const auto& [key, value] : state.patternTypeConfig())
        patternTypeConfig[key.first][key.second] = value;
    json config = json::object();
    for (const auto& [key, value] : state.configInts())
        config[key] = value;
    return {
        {"pads", pads.size()},
        {"linkedPads", std::move(linkedPads)},
        {"patternSets", std::move(sets)},
        {"channels", std::move(channels)},
        {"patterns", std::move(patterns)},
        {"tours", std::move(tours)},
        {"patternTypeConfig", std::move(patternTypeConfig)},
        {"config", std::move(config)},
    };
}

std::string reportLine(const json& report) {
    return report.dump(-1, ' ', true, json::error_handler_t::replace);
}

} // namespace kx::station
