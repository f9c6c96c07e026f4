// CTimestamp on the wire: seconds, then milliseconds, both unsigned. Basekit
// sits below the codec and cannot call it, so the wire form of its time value
// is built here, in the library that holds the codec.
#include "Basekit/CTimestamp.h"

#include "Switchyard/CmdComposer.h"
#include "Switchyard/CmdParser.h"

namespace kx {

void CTimestamp::parse(CmdParser* parser) {
    seconds = parser->getUInt();
    milliseconds = parser->getUInt();
}

void CTimestamp::compose(CmdComposer* composer) const {
    composer->writeUInt(seconds);
    composer->writeUInt(milliseconds);
}

} // namespace kx
