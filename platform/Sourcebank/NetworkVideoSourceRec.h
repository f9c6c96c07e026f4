// A network video source: where a camera's video comes from and how to log in.
#pragma once

#include <cstdint>
#include <string>

namespace kx {

class CmdComposer;
class CmdParser;

class NetworkVideoSourceRec {
public:
    // Fields in wire order.
    void parse(CmdParser* parser);
    void compose(CmdComposer* composer) const;
    // For a record stored as a channel: a sourceId over the name limit throws
    // CmdParseError naming the command.
    void checkNames(CmdParser* parser) const;
    bool operator==(const NetworkVideoSourceRec&) const = default;

    std::string sourceId; // channel name; a position (D1..D16) when placed on a box
    std::string address;
    int32_t livePort = 0;
    int32_t playbackPort = 0;
    int32_t cmdPort = 0;
    std::string userName;
    std::string password; // a secret: never logged or shown
    std::string label;    // the source's display name
    int32_t sourceNo = 0;
    std::string streamQuality;
    std::string transport;
    std::string streamOptions;
};

} // namespace kx
