// The widget service's date and time record on the wire: eight integers in
// declaration order, a round trip, and a malformed command that must leave
// the record as it was.
#include "Panelkit/SystemTimeRec.h"

#include <gtest/gtest.h>

#include "support/CmdTestSupport.h"
#include "support/SampleRecords.h"

namespace kx {
namespace {

using test::sampleTime;

TEST(SystemTimeRecTest, RoundTripsInWireOrder) {
    const std::string line = test::composeLine("pk:", "Time", sampleTime());
    ASSERT_EQ(line, "pk:Time 2009 3 6 7 8 5 59 -1");

    SystemTimeRec parsed;
    test::parseWhole(line, parsed);
    EXPECT_EQ(parsed, sampleTime());
}

TEST(SystemTimeRecTest, MalformedCommandLeavesRecordUnchanged) {
    test::expectMalformedLeavesRecord(sampleTime(),
                                      {
                                          {"milliseconds missing", "pk:Time 2010 1 2 3 4 5 6"},
                                          {"text for the second", "pk:Time 2010 1 2 3 4 5 \"6\" 7"},
                                      });
}

} // namespace
} // namespace kx
