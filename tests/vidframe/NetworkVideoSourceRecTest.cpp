// The video-source record on the wire: its exact token order, a round trip
// through the codec with texts that need escaping, and a malformed command
// that must leave the record as it was.
#include "Sourcebank/NetworkVideoSourceRec.h"

#include <gtest/gtest.h>

#include "Switchyard/CmdComposer.h"
#include "Switchyard/CmdParser.h"

namespace kx {
namespace {

NetworkVideoSourceRec sampleSource() {
    NetworkVideoSourceRec rec;
    rec.sourceId = "CamA";
    rec.address = "10.0.0.5";
    rec.livePort = 7001;
    rec.playbackPort = 7002;
    rec.cmdPort = -7003;
    rec.userName = "admin";
    rec.password = "s\"c\\ret";
    rec.label = "Lobby \xA4\xA4";
    rec.sourceNo = 2;
    rec.streamQuality = "Best";
    rec.transport = "tcp";
    rec.streamOptions = ":use_pb2:";
    return rec;
}

std::string composeLine(const NetworkVideoSourceRec& rec) {
    CmdComposer composer;
    composer.setPrefix("vf:");
    composer.beginCmd("Rec");
    rec.compose(&composer);
    composer.endCmd();
    return std::string(composer.line());
}

TEST(NetworkVideoSourceRecTest, ComposesFieldsInWireOrder) {
    EXPECT_EQ(composeLine(sampleSource()),
              R"(vf:Rec "CamA" "10.0.0.5" 7001 7002 -7003 "admin" "s\"c\\ret" "Lobby \xa4\xa4" 2)"
              R"( "Best" "tcp" ":use_pb2:")");
}

TEST(NetworkVideoSourceRecTest, RoundTripsThroughTheCodec) {
    for (const NetworkVideoSourceRec& rec : {sampleSource(), NetworkVideoSourceRec()}) {
        CmdParser parser(composeLine(rec));
        NetworkVideoSourceRec parsed;
        parsed.parse(&parser);
        EXPECT_EQ(parsed, rec);
        EXPECT_EQ(parser.remaining(), 0u);
    }
}

TEST(NetworkVideoSourceRecTest, MalformedCommandLeavesRecordUnchanged) {
    struct Case {
        const char* line;
        const char* why;
    };
    const Case cases[] = {
        {R"(vf:Rec "CamB" "10.0.0.6" 1 2 3 "u" "p" "l" 4 "q" "t")", "last token missing"},
        {R"(vf:Rec "CamB" "10.0.0.6" "1" 2 3 "u" "p" "l" 4 "q" "t" "o")", "text for a port"},
        {R"(vf:Rec "CamB" "10.0.0.6" 1 2 3 "u" "p" "l" 99999999999 "q" "t" "o")",
         "sourceNo out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        NetworkVideoSourceRec rec = sampleSource();
        try {
            CmdParser parser(c.line);
            rec.parse(&parser);
            ADD_FAILURE() << "no parse error";
        } catch (const CmdParseError&) {
        }
        EXPECT_EQ(rec, sampleSource());
    }
}

} // namespace
} // namespace kx
