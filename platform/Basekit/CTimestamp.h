// A point in time or a distance: seconds and milliseconds, both unsigned 32-bit.
#pragma once

#include <cstdint>

namespace kx {

class CmdComposer;
class CmdParser;

class CTimestamp {
public:
    CTimestamp() = default;
    CTimestamp(uint32_t seconds, uint32_t milliseconds)
        : seconds(seconds), milliseconds(milliseconds) {}

    void parse(CmdParser* parser);
    void compose(CmdComposer* composer) const;

    bool operator==(const CTimestamp&) const = default;

    uint32_t seconds = 0;
    uint32_t milliseconds = 0;
};

} // namespace kx
