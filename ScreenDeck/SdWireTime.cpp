/*
 * Lets the zone parse a date-time text, then clamps the result into an unsigned 32-bit count of
 * seconds, logging each substitution.
 */
#include "ScreenDeck/SdWireTime.h"

#include <ace/Time_Value.h>

#include <limits>

#include "Basekit/Uzone.h"
#include "ScreenDeck/SdLog.h"

namespace kx {

uint32_t readWireSeconds(Uzone& zone, const char* text, const std::string& context) {
    ACE_Time_Value when(0, 0);
    if (!zone.textToTimeValue(text, &when)) {
        SD_LOG_WARN(context << ": Unreadable time \"" << text
                            << "\", sent as 1970-01-01 00:00:00 UTC");
        return 0;
    }
    constexpr time_t kLast = std::numeric_limits<uint32_t>::max();
    if (when.sec() < 0) {
        SD_LOG_WARN(context << ": Time \"" << text
                            << "\" is before 1970, sent as 1970-01-01 00:00:00 UTC");
        return 0;
    }
    // Without this clamp the cast below would wrap: 4294967296, one second past the last value,
    // would become 0 and read as 1970.
    if (when.sec() > kLast) {
        SD_LOG_WARN(context << ": Time \"" << text
                            << "\" is after 2106-02-07 06:28:15 UTC, sent as that time");
        return static_cast<uint32_t>(kLast);
    }
    return static_cast<uint32_t>(when.sec());
}

} // namespace kx
