// Wire form of a video-source record: its twelve fields in declaration order,
// the three ports and sourceNo as integers, the others as texts.
#include "Sourcebank/NetworkVideoSourceRec.h"

#include <string_view>

#include "Basekit/AssignChanged.h"
#include "Switchyard/CmdComposer.h"
#include "Switchyard/CmdParser.h"
#include "Switchyard/CmdProxySupport.h"

namespace kx {

void NetworkVideoSourceRec::parse(CmdParser* parser) {
    // Every field is read before any is stored, so that a malformed command
    // leaves this record as it was; the texts stay the parser's until then.
    // A record read again and again (a decoder's own) copies only what changed.
    const std::string_view readSourceId = parser->getText();
    const std::string_view readAddress = parser->getText();
    const int32_t readLivePort = parser->getInt();
    const int32_t readPlaybackPort = parser->getInt();
    const int32_t readCmdPort = parser->getInt();
    const std::string_view readUserName = parser->getText();
    const std::string_view readPassword = parser->getText();
    const std::string_view readLabel = parser->getText();
    const int32_t readSourceNo = parser->getInt();
    const std::string_view readStreamQuality = parser->getText();
    const std::string_view readTransport = parser->getText();
    const std::string_view readStreamOptions = parser->getText();
    assignChanged(sourceId, readSourceId);
    assignChanged(address, readAddress);
    livePort = readLivePort;
    playbackPort = readPlaybackPort;
    cmdPort = readCmdPort;
    assignChanged(userName, readUserName);
    assignChanged(password, readPassword);
    assignChanged(label, readLabel);
    sourceNo = readSourceNo;
    assignChanged(streamQuality, readStreamQuality);
    assignChanged(transport, readTransport);
    assignChanged(streamOptions, readStreamOptions);
}

void NetworkVideoSourceRec::compose(CmdComposer* composer) const {
    composer->writeStr(sourceId);
    composer->writeStr(address);
    composer->writeInt(livePort);
    composer->writeInt(playbackPort);
    composer->writeInt(cmdPort);
    composer->writeStr(userName);
    composer->writeStr(password);
    composer->writeStr(label);
    composer->writeInt(sourceNo);
    composer->writeStr(streamQuality);
    composer->writeStr(transport);
    composer->writeStr(streamOptions);
}

void NetworkVideoSourceRec::checkNames(CmdParser* parser) const {
    cmdproxy::checkName(parser, "sourceId", sourceId);
}

} // namespace kx
