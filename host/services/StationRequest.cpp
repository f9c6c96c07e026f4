// Opening requests of the host's links to a station.
#include "services/StationRequest.h"

#include "Switchyard/CmdComposer.h"
#include "Switchyard/CmdParser.h"
#include "net/LinkLine.h"
#include "net/NetLog.h"

namespace kx::host {

// Builds the line that opens a link to a station, puts a station's refusal into words for the log,
// and compares two station addresses.
std::string stationRequestLine(const char* word, const std::string& token) {
    CmdComposer composer;
    composer.setPrefix("");
    composer.beginCmd(word);
    // Without a token the argument is left out altogether, not sent as an empty string.
    if (!token.empty())
        composer.writeStr(token);
    composer.endCmd();
    std::string line = "@";
    line += composer.line();
    return line;
}

std::string stationRefusal(std::string_view line) {
    std::string why = "unexpected answer " + net::commandWordForLog(line);
    try {
        const net::LinkLine link = net::parseLinkLine(line);
        // Any other link line, or one that does not parse, keeps the general text set above.
        if (link.kind == net::LinkLine::Kind::Error)
            why = net::escapeForLog(link.why, 200);
    } catch (const CmdParseError&) {
    }
    return why;
}

// Hosts are compared as written, without resolving them; a changed token alone makes another
// station.
bool sameStation(const CmdHost& a, const CmdHost& b) {
    return a.host == b.host && a.port == b.port && a.remoteArg1 == b.remoteArg1;
}

} // namespace kx::host
