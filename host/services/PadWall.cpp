// The pad's view of its station's wall, from the station's state document.
#include "services/PadWall.h"

#include <string>

namespace kx::host {
namespace {

using nlohmann::json;

std::string textAt(const json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

struct NamedSet {
    std::string name;
    const json* set = nullptr;
};

NamedSet patternSetOf(const json& report, std::string_view pad) {
    const auto sets = report.find("patternSets");
    if (sets == report.end() || !sets->is_object())
        return {};
    const std::string cookie = std::string(pad) + ".LayoutChange";
    for (const auto& [name, set] : sets->items()) {
        const auto subscriptions = set.find("subscriptions");
        if (subscriptions == set.end() || !subscriptions->is_array())
            continue;
        for (const json& subscription : *subscriptions)
            if (textAt(subscription, "cookie") == cookie)
                return {name, &set};
    }
    if (sets->size() == 1)
        return {sets->begin().key(), &sets->begin().value()};
    return {};
}

std::string labelOf(const json& source, const json& report) {
    std::string label = textAt(source, "label");
    if (!label.empty())
        return label;
    const auto channels = report.find("channels");
    if (channels == report.end() || !channels->is_object())
        return label;
    const std::string address = textAt(source, "address");
    for (const auto& [name, channel] : channels->items())
        if (textAt(channel, "address") == address &&
            channel.value("sourceNo", json()) == source.value("sourceNo", json()))
            return textAt(channel, "label");
    return label;
}

json positionOf(const json& position, const json& report) {
    const auto source = position.find("source");
    const auto stream = position.find("stream");
    return {
        {"label", source != position.end() && source->is_object() ? labelOf(*source, report) : ""},
        {"play", textAt(position, "playMode")},
        {"stream", stream != position.end() && stream->is_object() ? textAt(*stream, "state") : ""},
    };
}

} // namespace

json padWallOf(const StationWatchState& watch, std::string_view pad) {
    json wall{{"station", watch.state},
              {"reason", watch.reason},
              {"set", ""},
              {"layout", ""},
              {"tour", ""},
              {"tourStep", ""},
              {"positions", json::object()}};
    if (!watch.report.is_object())
        return wall;
    const auto [setName, set] = patternSetOf(watch.report, pad);
    if (set == nullptr)
        return wall;
    wall["set"] = setName;
    wall["layout"] = textAt(*set, "layoutType");
    wall["tour"] = textAt(*set, "runningTour");
    wall["tourStep"] = textAt(*set, "tourStep");
    if (const auto positions = set->find("positions");
        positions != set->end() && positions->is_object())
        for (const auto& [name, position] : positions->items())
            if (position.is_object())
                wall["positions"][name] = positionOf(position, watch.report);
    return wall;
}

} // namespace kx::host
