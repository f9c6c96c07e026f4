// The two command records: what compose writes is what parse reads back, and
// parse replaces every field, texts included.
#include <gtest/gtest.h>

#include "ScreenDeck/ScreenDeck.h"
#include "Switchyard/CmdComposer.h"
#include "Switchyard/CmdParser.h"

namespace kx {
namespace {

// The record composed after a command word, as a proxy places it.
template <class Rec> std::string composeLine(const Rec& rec) {
    CmdComposer composer;
    composer.setPrefix("t:");
    composer.beginCmd("Rec");
    rec.compose(&composer);
    composer.endCmd();
    return std::string(composer.line());
}

TEST(SdCreationGuiRec, ComposeThenParseKeepsEveryField) {
    SdCreationGuiRec sent;
    sent.x = -10;
    sent.y = 20;
    sent.width = 2147483647;
    sent.height = -2147483647 - 1;
    sent.hostData = "host \"data\"\n";
    sent.options = ":layout2x2::use_play_panel:";
    const std::string line = composeLine(sent);
    EXPECT_EQ(line, R"(t:Rec -10 20 2147483647 -2147483648 "host \"data\"\x0a" )"
                    R"(":layout2x2::use_play_panel:")");

    // Parsing over values already there replaces all of them.
    SdCreationGuiRec received;
    received.x = 1;
    received.hostData = "old";
    received.options = "old";
    CmdParser parser(line);
    received.parse(&parser);
    EXPECT_EQ(received.x, sent.x);
    EXPECT_EQ(received.y, sent.y);
    EXPECT_EQ(received.width, sent.width);
    EXPECT_EQ(received.height, sent.height);
    EXPECT_EQ(received.hostData, sent.hostData);
    EXPECT_EQ(received.options, sent.options);
    EXPECT_EQ(parser.remaining(), 0u);
}

TEST(MonitorRec, ComposeThenParseKeepsEveryField) {
    MonitorRec sent;
    sent.host = "10.0.0.5";
    sent.port = 7001;
    sent.remoteArg1 = "";
    sent.remoteArg2 = "r2";
    sent.name = "";
    const std::string line = composeLine(sent);
    EXPECT_EQ(line, R"(t:Rec "10.0.0.5" 7001 "" "r2" "")");

    MonitorRec received;
    received.host = "old";
    received.remoteArg1 = "old";
    received.name = "old";
    CmdParser parser(line);
    received.parse(&parser);
    EXPECT_EQ(received.host, sent.host);
    EXPECT_EQ(received.port, sent.port);
    EXPECT_EQ(received.remoteArg1, "");
    EXPECT_EQ(received.remoteArg2, sent.remoteArg2);
    EXPECT_EQ(received.name, "");
    EXPECT_EQ(parser.remaining(), 0u);
}

} // namespace
} // namespace kx
