// Wire form of the widget service's date and time record: eight integers in
// declaration order.
#include "Panelkit/SystemTimeRec.h"

#include "Switchyard/CmdComposer.h"
#include "Switchyard/CmdParser.h"

namespace kx {

void SystemTimeRec::parse(CmdParser* parser) {
    // Read into a fresh record so that a malformed command leaves this one as it was.
    SystemTimeRec read;
    read.year = parser->getInt();
    read.month = parser->getInt();
    read.dayOfWeek = parser->getInt();
    read.day = parser->getInt();
    read.hour = parser->getInt();
    read.minute = parser->getInt();
    read.second = parser->getInt();
    read.milliseconds = parser->getInt();
    *this = read;
}

void SystemTimeRec::compose(CmdComposer* composer) const {
    composer->writeInt(year);
    composer->writeInt(month);
    composer->writeInt(dayOfWeek);
    composer->writeInt(day);
    composer->writeInt(hour);
    composer->writeInt(minute);
    composer->writeInt(second);
    composer->writeInt(milliseconds);
}

} // namespace kx
