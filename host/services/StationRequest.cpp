// Opening requests of the host's links to a station.
#include "services/StationRequest.h"

#include "Switchyard/CmdComposer.h"

namespace kx::host {

std::string stationRequestLine(const char* word, const std::string& token) {
    CmdComposer composer;
    composer.setPrefix("");
    composer.beginCmd(word);
    if (!token.empty())
        composer.writeStr(token);
    composer.endCmd();
    std::string line = "@";
    line += composer.line();
    return line;
}

bool sameStation(const CmdHost& a, const CmdHost& b) {
    return a.host == b.host && a.port == b.port && a.remoteArg1 == b.remoteArg1;
}

} // namespace kx::host
