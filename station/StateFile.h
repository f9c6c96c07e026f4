// The station's state kept in a file across restarts. The file holds the
// station's own vf: commands that rebuild the state, between a header and an
// end line that counts them:
//   @vidframe-state 1
//   vf:AddChannel ... (channels, patterns, tours, settings, then each pattern set)
//   @end <number of command lines>
// so every byte of every text survives as the wire format keeps it, and a
// file cut short or edited by hand is found at load.
#pragma once

#include <stdexcept>
#include <string>

#include "station/StationState.h"

namespace kx::station {

class StateFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The commands and framing lines for the state, LF after each line.
std::string composeStateFile(const StationState& state);

// Applies a file's text to an empty state. Throws StateFileError naming the
// line and what is wrong with it; the state is then incomplete and must be
// discarded.
void parseStateFile(std::string_view text, StationState& state);

// Reads the file into state. False when there is no such file (a first
// start). Throws StateFileError naming the file for one that cannot be read
// or does not load.
bool loadStateFile(const std::string& path, StationState& state);

// Replaces the file atomically: a temporary file beside it is written,
// synced and renamed over it, so a crash at any point leaves either the old
// state or the new one. Readable by the owner only (it holds passwords).
// Throws StateFileError naming the file when it cannot.
void saveStateFile(const std::string& path, const StationState& state);

} // namespace kx::station
