// The widget service's date and time record on the wire: eight integers in
// declaration order, a round trip, and a malformed command that must leave
// the record as it was.
#include "Panelkit/SystemTimeRec.h"

#include <gtest/gtest.h>

#include "Switchyard/CmdComposer.h"
#include "Switchyard/CmdParser.h"

namespace kx {
namespace {

SystemTimeRec sampleTime() {
    SystemTimeRec rec;
    rec.year = 2009;
    rec.month = 3;
    rec.dayOfWeek = 6;
    rec.day = 7;
    rec.hour = 8;
    rec.minute = 5;
    rec.second = 59;
    rec.milliseconds = -1;
    return rec;
}

TEST(SystemTimeRecTest, RoundTripsInWireOrder) {
    CmdComposer composer;
    composer.setPrefix("pk:");
    composer.beginCmd("Time");
    sampleTime().compose(&composer);
    composer.endCmd();
    ASSERT_EQ(composer.line(), "pk:Time 2009 3 6 7 8 5 59 -1");

    CmdParser parser(composer.line());
    SystemTimeRec parsed;
    parsed.parse(&parser);
    EXPECT_EQ(parsed, sampleTime());
    EXPECT_EQ(parser.remaining(), 0u);
}

TEST(SystemTimeRecTest, MalformedCommandLeavesRecordUnchanged) {
    struct Case {
        const char* line;
        const char* why;
    };
    const Case cases[] = {
        {"pk:Time 2010 1 2 3 4 5 6", "milliseconds missing"},
        {"pk:Time 2010 1 2 3 4 5 \"6\" 7", "text for the second"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        SystemTimeRec rec = sampleTime();
        try {
            CmdParser parser(c.line);
            rec.parse(&parser);
            ADD_FAILURE() << "no parse error";
        } catch (const CmdParseError&) {
        }
        EXPECT_EQ(rec, sampleTime());
    }
}

} // namespace
} // namespace kx
