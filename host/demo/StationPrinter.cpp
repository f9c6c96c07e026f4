// Text form of a station's state.
#include "demo/StationPrinter.h"

#include <algorithm>
#include <vector>

namespace kx::host {
namespace {

// Prints a station's state as indented text: a line per pattern set, then a line per position in
// the order of the position numbers. positionNumber drops the first character and reads the rest
// as an integer, so D10 gives 10; names need a number there, as std::stoi throws without one.
int positionNumber(const std::string& position) { return std::stoi(position.substr(1)); }

} // namespace

void printStationState(std::ostream& out, const std::string& title,
                       const station::StationState& state) {
    out << "station " << title << "\n";
    if (state.patternSets().empty())
        out << "  (nothing shown)\n";
    for (const auto& [name, set] : state.patternSets()) {
        out << "  pattern set " << name << ": layout " << set.layoutType << ", tour "
            << (set.runningTour.empty() ? "-" : set.runningTour) << "\n";
        // Pointers to the map's own keys are sorted, not copies; they stay valid because the state
        // is not changed while it is printed.
        std::vector<const std::string*> positions;
        for (const auto& [position, unused] : set.positions)
            positions.push_back(&position);
        // D2 before D10.
        std::sort(positions.begin(), positions.end(), [](const auto* a, const auto* b) {
            return positionNumber(*a) < positionNumber(*b);
        });
        for (const std::string* position : positions) {
            const station::PositionState& p = set.positions.find(*position)->second;
            out << "    " << *position << ": ";
            if (!p.source) {
                out << "empty";
            } else {
                // The fields are written one by one, so a field added to the record stays out of
                // the text until it is named here.
                const NetworkVideoSourceRec& s = *p.source;
                out << "address=" << s.address << " sourceNo=" << s.sourceNo;
                if (!s.label.empty())
                    out << " label=\"" << s.label << "\"";
                out << " live=" << s.livePort << " playback=" << s.playbackPort;
            }
            if (!p.playMode.empty())
                out << " play=" << p.playMode;
            if (p.lastSeek)
                out << " seek=" << p.lastSeek->mode << ":" << p.lastSeek->time.seconds << "s";
            out << "\n";
        }
    }
}

} // namespace kx::host
