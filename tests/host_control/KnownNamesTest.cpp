// The control endpoint's command table against the module's own decoder,
// the names learnt from applied lines, and refusals that name what they
// did not find.
#include "control/KnownNames.h"

#include <gtest/gtest.h>

#include "ScreenDeck/ScreenDeck.h"
#include "Switchyard/CmdParser.h"

namespace kx::host {
namespace {

// Holds the control side's list of commands and names against what the module accepts and what was
// set up. The first test runs each table entry through the module's decoder, without arguments,
// and looks it up with and without the prefix. The others feed applied lines to learn(), which
// collects pads, patterns and tours, and then let explain() add to a bare assertion text the name
// that was never given. Names also travel as single lines, which must read back exactly.
TEST(ControlCommandsTest, NamesEveryCommandTheModuleDecodes) {
    ScreenDeckProtocol bare;
    auto proxy = ScreenDeck_createScreenDeckProtocolImpl(nullptr, &bare, "sd:");
    // A command the decoder knows fails on its missing arguments; one it
    // does not know is not taken.
    const auto known = [&](const std::string& word) {
        CmdParser parser(word);
        try {
            return proxy->handleCmd(&parser);
        } catch (const std::exception&) {
            return true;
        }
    };
    // By reference, since the lookups must return the address of the table's own entry and a copy
    // would have another.
    for (const ControlCommand& command : controlCommands()) {
        SCOPED_TRACE(command.name);
        EXPECT_TRUE(known(std::string(kControlPrefix) + command.name));
        EXPECT_EQ(findControlCommand(command.name), &command);
        EXPECT_EQ(findControlCommand(std::string(kControlPrefix) + command.name), &command);
    }
    // Without this, a decoder that threw on every word would pass the loop above.
    EXPECT_FALSE(known("sd:NoSuchCommand"));
    EXPECT_EQ(findControlCommand("NoSuchCommand"), nullptr);
}

TEST(KnownNamesTest, RefusalsNameWhatWasNeverGiven) {
    KnownNames names;
    // The last line has an open quote: learn() has to pass over it without throwing, as it does
    // over the command that gives no name.
    for (const char* line : {
             R"(sd:AddScreenDeckWindow "Pad1" 0 0 800 600 "t" "")",
             R"(sd:AddPattern "Pad1" "Pair" "Two" "2x2" "" "CamA" "CamB")",
             R"(sd:AddTour "Pad1" "Rounds" "Night" 10 0 "Pair")",
             R"(sd:AddScreenDeckWindow "Pad2" 0 0 800 600 "t" "")",
             R"(sd:SetConfigInt "default_live_port" 7001)",
             "not a command line \"",
         })
        names.learn(line);
    EXPECT_EQ(names.names(NameKind::Pad), (std::vector<std::string>{"Pad1", "Pad2"}));
    EXPECT_EQ(names.names(NameKind::Pattern), std::vector<std::string>{"Pair"});
    EXPECT_EQ(names.names(NameKind::Tour), std::vector<std::string>{"Rounds"});

    const std::string error = R"(assertion sd (ScreenDeck\ScreenDeck:23))";
    // names() lists a kind across pads, but explain() looks on the pad in the line: Pair was added
    // to Pad1, so asking for it on Pad2 is explained. With nothing missing, or nothing readable,
    // the error comes back unchanged.
    const struct {
        const char* line;
        std::string explained;
        const char* why;
    } rows[] = {
        {R"(sd:AddMonitorInfo "X" "h" 1 "" "" "n")", error + R"(: no pad "X")", "an unknown pad"},
        {R"(sd:SetPatternOfActiveMonitor "Pad2" "Pair")",
         error + R"(: no pattern "Pair" on pad "Pad2")", "a pattern of another pad"},
        {R"(sd:SetTourOfActiveMonitor "Pad1" "Day")", error + R"(: no tour "Day" on pad "Pad1")",
         "an unknown tour"},
        {R"(sd:SetTourOfActiveMonitor "Pad1" "Rounds")", error, "everything known"},
        {R"(sd:SetConfigStr "nokey" "v")", error, "no name in it"},
        {R"(sd:AddMonitorInfo "\x07" "h" 1 "" "" "n")", error + R"(: no pad "\x07")",
         "a name that is no printable text stays escaped"},
        {"sd:AddMonitorInfo \"", error, "a line that does not parse"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(names.explain(row.line, error), row.explained);
    }
}

TEST(KnownNamesTest, NameLinesRoundTrip) {
    // A quote inside a name would end it early if written unescaped, and the bytes A4 A4 are not
    // valid UTF-8; both must survive unchanged.
    for (const auto& [kind, name] : {std::pair{NameKind::Pad, std::string("Pad \"1\"")},
                                     std::pair{NameKind::Pattern, std::string("\xA4\xA4")},
                                     std::pair{NameKind::Tour, std::string("Rounds")}}) {
        const auto read = parseNameLine(composeNameLine(kind, name));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->first, kind);
        EXPECT_EQ(read->second, name);
    }
    EXPECT_FALSE(parseNameLine("@ok"));
    EXPECT_FALSE(parseNameLine(R"(@name "camera" "CamA")"));
}

} // namespace
} // namespace kx::host
