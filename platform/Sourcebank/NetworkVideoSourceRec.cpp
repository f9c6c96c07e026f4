// Wire form of a video-source record: its twelve fields in declaration order,
// the three ports and sourceNo as integers, the others as texts.
#include "Sourcebank/NetworkVideoSourceRec.h"

#include "Switchyard/CmdComposer.h"
#include "Switchyard/CmdParser.h"

namespace kx {

void NetworkVideoSourceRec::parse(CmdParser* parser) {
    // Read into a fresh record so that a malformed command leaves this one as it was.
    NetworkVideoSourceRec read;
    read.sourceId = parser->getStr();
    read.address = parser->getStr();
    read.livePort = parser->getInt();
    read.playbackPort = parser->getInt();
    read.cmdPort = parser->getInt();
    read.userName = parser->getStr();
    read.password = parser->getStr();
    read.label = parser->getStr();
    read.sourceNo = parser->getInt();
    read.streamQuality = parser->getStr();
    read.transport = parser->getStr();
    read.streamOptions = parser->getStr();
    *this = std::move(read);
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

} // namespace kx
