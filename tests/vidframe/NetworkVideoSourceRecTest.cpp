// The video-source record on the wire: its exact token order, a round trip
// through the codec with texts that need escaping, and a malformed command
// that must leave the record as it was.
#include "Sourcebank/NetworkVideoSourceRec.h"

#include <gtest/gtest.h>

#include "support/CmdTestSupport.h"
#include "support/SampleRecords.h"

namespace kx {
namespace {

// The sample with a negative port and texts that need escaping.
NetworkVideoSourceRec awkwardSource() {
    NetworkVideoSourceRec rec = test::sampleCamera("CamA");
    rec.cmdPort = -7003;
    rec.password = "s\"c\\ret";
    rec.label = "Lobby \xA4\xA4";
    return rec;
}

TEST(NetworkVideoSourceRecTest, ComposesFieldsInWireOrder) {
    EXPECT_EQ(test::composeLine("vf:", "Rec", awkwardSource()),
              R"(vf:Rec "CamA" "10.1.1.1" 1 2 -7003 "u" "s\"c\\ret" "Lobby \xa4\xa4" 4)"
              R"( "Best" "tcp" ":a:")");
}

TEST(NetworkVideoSourceRecTest, RoundTripsThroughTheCodec) {
    for (const NetworkVideoSourceRec& rec : {awkwardSource(), NetworkVideoSourceRec()}) {
        NetworkVideoSourceRec parsed;
        test::parseWhole(test::composeLine("vf:", "Rec", rec), parsed);
        EXPECT_EQ(parsed, rec);
    }
    // One record read again and again takes each new record whole.
    NetworkVideoSourceRec reused;
    for (const NetworkVideoSourceRec& rec :
         {awkwardSource(), NetworkVideoSourceRec(), test::sampleCamera("CamB"), awkwardSource()}) {
        test::parseWhole(test::composeLine("vf:", "Rec", rec), reused);
        EXPECT_EQ(reused, rec);
    }
}

TEST(NetworkVideoSourceRecTest, MalformedCommandLeavesRecordUnchanged) {
    test::expectMalformedLeavesRecord(
        awkwardSource(),
        {
            {"last token missing", R"(vf:Rec "CamB" "10.0.0.6" 1 2 3 "u" "p" "l" 4 "q" "t")"},
            {"text for a port", R"(vf:Rec "CamB" "10.0.0.6" "1" 2 3 "u" "p" "l" 4 "q" "t" "o")"},
            {"sourceNo out of range",
             R"(vf:Rec "CamB" "10.0.0.6" 1 2 3 "u" "p" "l" 99999999999 "q" "t" "o")"},
        });
}

} // namespace
} // namespace kx
