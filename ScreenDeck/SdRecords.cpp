// The two records the module's commands carry: written and read field by
// field in declaration order, with no tag, count or length of their own.
#include "ScreenDeck/ScreenDeck.h"

#include "Switchyard/CmdComposer.h"
#include "Switchyard/CmdParser.h"
#include "Switchyard/CmdProxySupport.h"

namespace kx {

void SdCreationGuiRec::parse(CmdParser* parser) {
    x = parser->getInt();
    y = parser->getInt();
    width = parser->getInt();
    height = parser->getInt();
    hostData = parser->getStr();
    options = parser->getStr();
}

void SdCreationGuiRec::compose(CmdComposer* composer) const {
    composer->writeInt(x);
    composer->writeInt(y);
    composer->writeInt(width);
    composer->writeInt(height);
    composer->writeStr(hostData);
    composer->writeStr(options);
}

void MonitorRec::parse(CmdParser* parser) {
    host = parser->getStr();
    port = parser->getInt();
    remoteArg1 = parser->getStr();
    remoteArg2 = parser->getStr();
    name = parser->getStr();
}

void MonitorRec::compose(CmdComposer* composer) const {
    composer->writeStr(host);
    composer->writeInt(port);
    composer->writeStr(remoteArg1);
    composer->writeStr(remoteArg2);
    composer->writeStr(name);
}

void MonitorRec::checkNames(CmdParser* parser) const {
    cmdproxy::checkName(parser, "monitor name", name);
}

} // namespace kx
