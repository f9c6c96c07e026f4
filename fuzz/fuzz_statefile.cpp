// The station's state file reader on arbitrary text. What loads must write
// back to a file that loads to the same text again: nothing read is lost or
// changed on the way through the state.
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "station/StateFile.h"

using kx::fuzz::fault;
using kx::station::StateFileError;
using kx::station::StationState;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    StationState state;
    try {
        kx::station::parseStateFile(text, state);
    } catch (const StateFileError&) {
        return 0;
    }
    const std::string written = kx::station::composeStateFile(state);
    StationState again;
    try {
        kx::station::parseStateFile(written, again);
    } catch (const StateFileError& error) {
        fault("a written state file does not load:", error.what());
    }
    if (kx::station::composeStateFile(again) != written)
        fault("a state changed on its way through a file");
    return 0;
}
