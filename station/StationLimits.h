// How much of what peers give it a station keeps, and the refusal of a
// command that would go past it: a linked pad must not grow a station
// without bound.
#pragma once

#include <cstddef>
#include <stdexcept>

namespace kx::station {

// Counts over the whole station. Storing again under a name already held
// never counts against a limit.
struct StationLimits {
    size_t patternSets = 256;
    size_t positions = size_t{256} * 16; // used positions over all pattern sets
    size_t channels = 4096;
    size_t patterns = 1024;
    size_t tours = 256;
};

// A command the state refuses whole: past a limit, or a value it cannot hold
// (a port out of range). The text names what and why, for the @error that
// answers it or the state file's line.
class StationRefusal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace kx::station
