// The two command records: what compose writes is what parse reads back, and
// parse replaces every field, texts included.
#include <gtest/gtest.h>

#include "ScreenDeck/ScreenDeck.h"
#include "support/CmdTestSupport.h"

namespace kx {
namespace {

using test::composeLine;
using test::parseWhole;

// Composes a record into one command line, compares that line with a literal, then parses it into
// a second record that already holds other values. A field that parse skipped would keep its old
// value and fail the comparison with the record sent.
TEST(SdCreationGuiRec, ComposeThenParseKeepsEveryField) {
    SdCreationGuiRec sent;
    sent.x = -10;
    sent.y = 20;
    sent.width = 2147483647;
    // Written as a subtraction because 2147483648 does not fit an int; the result is the lowest
    // int, -2147483648.
    sent.height = -2147483647 - 1;
    sent.hostData = "host \"data\"\n";
    sent.options = ":layout2x2::use_play_panel:";
    const std::string line = composeLine("t:", "Rec", sent);
    // Quotes come out behind a backslash and the newline as \x0a, so the record stays on a single
    // line.
    EXPECT_EQ(line, R"(t:Rec -10 20 2147483647 -2147483648 "host \"data\"\x0a" )"
                    R"(":layout2x2::use_play_panel:")");

    // Parsing over values already there replaces all of them.
    SdCreationGuiRec received;
    received.x = 1;
    received.hostData = "old";
    received.options = "old";
    parseWhole(line, received);
    EXPECT_EQ(received.x, sent.x);
    EXPECT_EQ(received.y, sent.y);
    EXPECT_EQ(received.width, sent.width);
    EXPECT_EQ(received.height, sent.height);
    EXPECT_EQ(received.hostData, sent.hostData);
    EXPECT_EQ(received.options, sent.options);
}

TEST(MonitorRec, ComposeThenParseKeepsEveryField) {
    const MonitorRec sent{"10.0.0.5", 7001, "", "r2", ""};
    const std::string line = composeLine("t:", "Rec", sent);
    EXPECT_EQ(line, R"(t:Rec "10.0.0.5" 7001 "" "r2" "")");

    MonitorRec received;
    // remoteArg1 and name are empty in the record sent, so an empty token has to clear the old
    // text.
    received.host = "old";
    received.remoteArg1 = "old";
    received.name = "old";
    parseWhole(line, received);
    EXPECT_EQ(received.host, sent.host);
    EXPECT_EQ(received.port, sent.port);
    EXPECT_EQ(received.remoteArg1, "");
    EXPECT_EQ(received.remoteArg2, sent.remoteArg2);
    EXPECT_EQ(received.name, "");
}

} // namespace
} // namespace kx
