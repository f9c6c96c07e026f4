// The widget service's date and time record, in the order of a system time.
#pragma once

#include <cstdint>

namespace kx {

class CmdComposer;
class CmdParser;

class SystemTimeRec {
public:
    void parse(CmdParser* parser);
    void compose(CmdComposer* composer) const;
    bool operator==(const SystemTimeRec&) const = default;

    int32_t year = 0;
    int32_t month = 0;
    int32_t dayOfWeek = 0;
    int32_t day = 0;
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    int32_t milliseconds = 0;
};

} // namespace kx
