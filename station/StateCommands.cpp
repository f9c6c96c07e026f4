// Station commands applied to the state, with what the state refuses handed
// on to the caller's policy.
#include "station/StateCommands.h"

#include <chrono>

namespace kx::station {

namespace {

// A null array or a count of zero or less gives an empty list. A null entry becomes an empty text
// instead of being skipped, so the list keeps count entries in their order: 3 names "a", null, "b"
// give "a", "", "b". The texts are copied, so the caller's array may go once this returns.
std::vector<std::string> textList(int count, const char* const* names) {
    std::vector<std::string> list;
    if (names == nullptr || count <= 0)
        return list;
    list.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        list.emplace_back(names[i] == nullptr ? "" : names[i]);
    return list;
}

// A seek's texts are most often empty: those need no call of strlen.
std::string_view seekText(const char* text) {
    // The first character is read without a null test, so text must point to a terminated string.
    // The view refers to the caller's memory.
    return text[0] == '\0' ? std::string_view() : std::string_view(text);
}

// With "channels" and a limit of 500 this reads "the station holds 500 channels already; no more
// are stored". Callers put the operation's name in front.
std::string full(const char* what, size_t limit) {
    return std::string("the station holds ") + std::to_string(limit) + " " + what +
           " already; no more are stored";
}

} // namespace

// The fraction is kept: 1500 ms after the epoch is 1.5. The system clock can be set back, so a
// later call may return less.
double systemSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

StateCommands::StateCommands(StationState& state, std::function<double()> clock)
    : state_(state), clock_(std::move(clock)) {}

void StateCommands::SetConfigInt(const char* key, int value) { state_.setConfigInt(key, value); }

void StateCommands::SetActiveLayoutPattern(const char* patternSet, const char* patternType,
                                           const char* options) {
    // The list is handed on without a test for empty, so an override of layoutReported must cope
    // with no reports.
    layoutReported(state_.setActiveLayoutPattern(patternSet, patternType, options));
}

// The refusal names the source's id, not the pattern set.
void StateCommands::SetLayoutSource(const char* patternSet, const NetworkVideoSourceRec& source) {
    if (!state_.setLayoutSource(patternSet, source))
        notApplied("SetLayoutSource", CommandRejection::NoPosition, source.sourceId);
}

void StateCommands::RemoveLayoutSource(const char* patternSet, const char* position) {
    if (!state_.removeLayoutSource(patternSet, position))
        notApplied("RemoveLayoutSource", CommandRejection::NoPosition, position);
}

void StateCommands::StopTour(const char* patternSet) { state_.stopTour(patternSet); }

void StateCommands::SwitchTour(const char* patternSet, const char* tour) {
    const TourStart start = state_.switchTour(patternSet, tour, now());
    // These warnings come before the outcome is looked at, one for each unknown item, so a tour
    // that does start can still have warned.
    for (const std::string& item : start.unknownItems)
        warn(std::string("SwitchTour: tour '") + tour + "' names no pattern '" + item +
             "' this station knows; skipped");
    switch (start.outcome) {
    case TourStart::Outcome::UnknownTour:
        notApplied("SwitchTour", CommandRejection::NoTour, tour);
        return;
    // A known tour without anything to show goes to warn, not notApplied, so it does not carry a
    // CommandRejection.
    case TourStart::Outcome::NothingToShow:
        warn(std::string("SwitchTour: tour '") + tour + "' has nothing to show; not run");
        return;
    case TourStart::Outcome::Started:
        layoutReported(start.reports);
        return;
    }
}

void StateCommands::DoPlayCmd(const char* patternSet, const char* position, const char* mode) {
    if (!state_.doPlayCmd(patternSet, position, mode, now()))
        notApplied("DoPlayCmd", CommandRejection::NoPosition, position);
}

void StateCommands::PlaySeek(const char* patternSet, const char* position, const CTimestamp& time,
                             const char* mode, const char* text1, const char* text2,
                             const char* text3) {
    // A false result is reported with the position's name; the seek texts are not part of the
    // report.
    if (!state_.playSeek(patternSet, position,
                         {time, mode, seekText(text1), seekText(text2), seekText(text3)}, now()))
        notApplied("PlaySeek", CommandRejection::NoPosition, position);
}

void StateCommands::AddChannel(const NetworkVideoSourceRec& channel) {
    if (!state_.addChannel(channel))
        refused("AddChannel: " + full("channels", state_.limits().channels));
}

// The three texts mean nothing to the station; the channel is kept as by AddChannel.
void StateCommands::AddChannel_SM(const NetworkVideoSourceRec& channel, char*, char*, char*) {
    // This is a virtual call, so a subclass that overrides AddChannel handles these channels too,
    // and a refusal text starts with "AddChannel: ".
    AddChannel(channel);
}

void StateCommands::AddPattern(const char* pattern, const char* patternType,
                               const char* patternOptions, int count, const char* const* names) {
    if (!state_.addPattern({pattern, patternType, patternOptions, textList(count, names)}))
        refused("AddPattern: " + full("patterns", state_.limits().patterns));
}

void StateCommands::AddTour(const char* tour, int tourParam1, int tourParam2, int count,
                            const char* const* names) {
    // textList copies the item names, so the tour does not depend on the decoder's array.
    if (!state_.addTour({tour, tourParam1, tourParam2, textList(count, names)}))
        refused("AddTour: " + full("tours", state_.limits().tours));
}

void StateCommands::SetPatternTypeConfig(const char* patternType, const char* settingName,
                                         int value) {
    state_.setPatternTypeConfig(patternType, settingName, value);
}

} // namespace kx::station
