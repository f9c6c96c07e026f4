// The station's state kept in a file across restarts. The file holds the
// station's own vf: commands that rebuild the state, between a header and an
// end line that counts them:
//   @vidframe-state 1
//   vf:AddChannel ... (channels, patterns, tours, settings, then each pattern set)
//   @end <number of command lines> sha256:<digest of every line before this one>
// so every byte of every text survives as the wire format keeps it, and a
// file cut short, damaged or edited by hand is found at load. Files written
// before the digest was added end with "@end <count>" and still load; they
// get one when next written.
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

// The file's folder must be one that no other user can write to: writable
// by others only when sticky and ours. Throws StateFileError naming the
// folder otherwise; a folder that does not exist passes (saving says why).
void checkStateFolder(const std::string& path);

// Reads the file into state. False when there is no such file (a first
// start). Throws StateFileError naming the file for one that cannot be read
// or does not load, or whose folder fails checkStateFolder.
bool loadStateFile(const std::string& path, StationState& state);

// The last good file kept beside the state file: the one each save replaced.
std::string previousStateFile(const std::string& path);

// What loadStateFileOrPrevious loaded.
struct LoadedState {
    enum class From { Nothing, File, Previous };
    From from = From::Nothing;
    // With Previous: why the state file itself did not load.
    std::string refusal;
};

// As loadStateFile; when the file exists but does not load, the previous
// file (previousStateFile) is loaded in its place. Throws the state file's
// StateFileError when neither loads.
LoadedState loadStateFileOrPrevious(const std::string& path, StationState& state);

// Whether a save keeps the file it replaces as previousStateFile. Not after
// a start from the previous file: the file being replaced is the damaged one.
enum class KeepPrevious { Yes, No };

// Replaces the file atomically: a temporary file beside it (path + ".tmp",
// created new, never through a link, readable by the owner only: it holds
// passwords) is written, synced and renamed over it, so a crash at any point
// leaves either the old state or the new one. Anything found in the way at
// the temporary name (a crash's leftover, a planted file or link) is removed,
// never written through. Throws StateFileError naming the file when it cannot.
// Returns why the previous file could not be kept (the state is saved all
// the same), empty when it was.
std::string saveStateFile(const std::string& path, const StationState& state,
                          KeepPrevious keep = KeepPrevious::Yes);

} // namespace kx::station
