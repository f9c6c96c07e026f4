// The pad's view of its station's wall, from the station's state document.
#include "services/PadWall.h"

#include <string>

namespace kx::host {
namespace {

using nlohmann::json;

// Turns a station's state report into the small JSON document a pad page shows. padWallOf starts
// with all fields present but empty, has patternSetOf pick the pattern set for the pad, and fills
// in what that set holds. Types are checked before values are read, so a missing or oddly typed
// text becomes an empty string and not an exception. Fields are copied by name, which keeps the
// rest of the report off the page.
std::string textAt(const json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// set points into the report it was found in and must not outlive it. Null means that no set was
// chosen.
struct NamedSet {
    std::string name;
    const json* set = nullptr;
};

NamedSet patternSetOf(const json& report, std::string_view pad) {
    const auto sets = report.find("patternSets");
    if (sets == report.end() || !sets->is_object())
        return {};
    // For a pad "P1" the cookie looked for is "P1.LayoutChange"; the first set with such a
    // subscription wins.
    const std::string cookie = std::string(pad) + ".LayoutChange";
    for (const auto& [name, set] : sets->items()) {
        const auto subscriptions = set.find("subscriptions");
        if (subscriptions == set.end() || !subscriptions->is_array())
            continue;
        for (const json& subscription : *subscriptions)
            if (textAt(subscription, "cookie") == cookie)
                return {name, &set};
    }
    // Without a matching subscription a single set is unambiguous. With two or more, none is
    // chosen and the wall stays empty.
    if (sets->size() == 1)
        return {sets->begin().key(), &sets->begin().value()};
    return {};
}

// The label is the station's: the record's, else its catalogue channel's.
json positionOf(const json& position) {
    const auto stream = position.find("stream");
    return {
        {"label", textAt(position, "label")},
        {"play", textAt(position, "playMode")},
        {"stream", stream != position.end() && stream->is_object() ? textAt(*stream, "state") : ""},
    };
}

} // namespace

// The result has the same top-level keys in every case, so a page can read them without checks.
// Without a report it still tells the state of the watch and its reason.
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
    // The station reports a running tour's progress as {"step": i, "steps": n}.
    if (const auto tour = set->find("tour"); tour != set->end() && tour->is_object()) {
        const auto step = tour->find("step");
        const auto steps = tour->find("steps");
        // Negative, fractional and text values are refused here, which leaves tourStep empty.
        // {"step": 2, "steps": 5} becomes "2/5".
        if (step != tour->end() && steps != tour->end() && step->is_number_unsigned() &&
            steps->is_number_unsigned())
            wall["tourStep"] = std::to_string(step->get<unsigned>()) + "/" +
                               std::to_string(steps->get<unsigned>());
    }
    // Entries that are not objects are skipped, so the page sees no such position.
    if (const auto positions = set->find("positions");
        positions != set->end() && positions->is_object())
        for (const auto& [name, position] : positions->items())
            if (position.is_object())
                wall["positions"][name] = positionOf(position);
    return wall;
}

} // namespace kx::host
