// The outbound address of a pin: where the asynchronous socket service points it.
#pragma once

#include <cstdint>
#include <string>

namespace kx {

class CmdComposer;
class CmdParser;

class CmdHost {
public:
    void parse(CmdParser* parser);
    void compose(CmdComposer* composer) const;
    bool operator==(const CmdHost&) const = default;

    std::string pinName;
    std::string host;
    int32_t port = 0;
    std::string remoteEndpoint;
    std::string remoteArg1;
    std::string remoteArg2;
    std::string extra;
};

} // namespace kx
