// The control endpoint's commands (the module's "sd:" protocol).
#include "control/ControlCommands.h"

#include <algorithm>

namespace kx::host {
namespace {

// The order here is the order help shows. Names are kept without the prefix because
// findControlCommand strips it before comparing. The trailing kinds tell KnownNames::explain which
// arguments to look up; an entry that leaves them out, such as SetConfigStr, gets None for both
// and its errors pass through unchanged.
constexpr ControlCommand kCommands[] = {
    {"AddScreenDeckWindow", "PAD X Y WIDTH HEIGHT TITLE OPTIONS",
     "builds a pad window (OPTIONS e.g. \":layout2x2::use_play_panel:\")", NameKind::Pad},
    {"AddMonitorInfo", "PAD HOST PORT TOKEN ARG2 MONITOR", "adds a monitor station to a pad",
     NameKind::Pad},
    {"SetConfigStr", "KEY VALUE", "sets a text setting of the module"},
    {"SetConfigInt", "KEY VALUE", "sets an integer setting of the module"},
    {"AddChannel",
     "PAD NAME ADDRESS LIVEPORT PLAYBACKPORT CMDPORT USER PASSWORD LABEL SOURCENO QUALITY "
     "TRANSPORT OPTIONS",
     "adds a camera channel to a pad", NameKind::Pad},
    {"AddChannel_SM",
     "PAD NAME ADDRESS LIVEPORT PLAYBACKPORT CMDPORT USER PASSWORD LABEL SOURCENO QUALITY "
     "TRANSPORT OPTIONS TEXT1 TEXT2 TEXT3",
     "adds a camera channel to a pad, with three texts more", NameKind::Pad},
    {"AddPattern", "PAD PATTERN LABEL TYPE OPTIONS CHANNEL...",
     "adds a pattern (layout type and channels) to a pad", NameKind::Pad},
    {"AddTour", "PAD TOUR LABEL DWELL ROUNDS PATTERN...", "adds a tour of patterns to a pad",
     NameKind::Pad},
    {"SetPatternOfActiveMonitor", "PAD PATTERN", "applies a pattern on the pad's monitor",
     NameKind::Pad, NameKind::Pattern},
    {"SetTourOfActiveMonitor", "PAD TOUR", "runs a tour on the pad's monitor", NameKind::Pad,
     NameKind::Tour},
};

} // namespace

std::span<const ControlCommand> controlCommands() { return kCommands; }

// The result points into the static table, so it stays valid for the whole program and is never
// owned by the caller.
const ControlCommand* findControlCommand(std::string_view word) {
    // One prefix at most is removed: "sd:AddTour" and "AddTour" both match, while "sd:sd:AddTour"
    // leaves "sd:AddTour" and finds nothing.
    if (word.starts_with(kControlPrefix))
        word.remove_prefix(kControlPrefix.size());
    // The whole word must match, case included.
    const auto found = std::find_if(std::begin(kCommands), std::end(kCommands),
                                    [word](const ControlCommand& c) { return c.name == word; });
    return found == std::end(kCommands) ? nullptr : found;
}

} // namespace kx::host
