// CmdHost on the wire: its seven fields in declaration order.
#include "Switchyard/CmdHost.h"

#include "Switchyard/CmdComposer.h"
#include "Switchyard/CmdParser.h"

namespace kx {

// Tokens carry no field names, so the reads must keep the order in which compose writes them.
void CmdHost::parse(CmdParser* parser) {
    pinName = parser->getStr();
    host = parser->getStr();
    port = parser->getInt();
    remoteEndpoint = parser->getStr();
    remoteArg1 = parser->getStr();
    remoteArg2 = parser->getStr();
    extra = parser->getStr();
}

// An empty text is still written as a quoted token, which keeps the later fields in their places
// for parse.
void CmdHost::compose(CmdComposer* composer) const {
    composer->writeStr(pinName);
    composer->writeStr(host);
    composer->writeInt(port);
    composer->writeStr(remoteEndpoint);
    composer->writeStr(remoteArg1);
    composer->writeStr(remoteArg2);
    composer->writeStr(extra);
}

} // namespace kx
