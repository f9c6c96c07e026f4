// Sample platform records for tests that need one on the wire but no values
// in particular: every field holds a value of its own, so a field out of
// place shows. Values only; a program that composes one links its library.
#pragma once

#include <string>
#include <string_view>

#include "Panelkit/SystemTimeRec.h"
#include "Sourcebank/NetworkVideoSourceRec.h"
#include "Switchyard/CmdHost.h"

namespace kx::test {

inline NetworkVideoSourceRec sampleCamera(std::string sourceId) {
    return {.sourceId = std::move(sourceId),
            .address = "10.1.1.1",
            .livePort = 1,
            .playbackPort = 2,
            .cmdPort = 3,
            .userName = "u",
            .password = "p",
            .label = "Cam A",
            .sourceNo = 4,
            .streamQuality = "Best",
            .transport = "tcp",
            .streamOptions = ":a:"};
}

// sampleCamera(sourceId) as its tokens stand on the wire.
inline std::string cameraTokens(std::string_view sourceId) {
    return "\"" + std::string(sourceId) +
           R"(" "10.1.1.1" 1 2 3 "u" "p" "Cam A" 4 "Best" "tcp" ":a:")";
}

inline CmdHost sampleHost() {
    return {.pinName = "Outbound.Gate",
            .host = "127.0.0.1",
            .port = 7001,
            .remoteEndpoint = "VidframeMain",
            .remoteArg1 = "a1",
            .remoteArg2 = "a2",
            .extra = "x"};
}

inline SystemTimeRec sampleTime() {
    return {.year = 2009,
            .month = 3,
            .dayOfWeek = 6,
            .day = 7,
            .hour = 8,
            .minute = 5,
            .second = 59,
            .milliseconds = -1};
}

} // namespace kx::test
