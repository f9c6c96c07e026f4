// Link lines: their exact wire forms, a round trip of any text, and the
// lines that are not link lines or carry the wrong tokens.
#include "net/LinkLine.h"

#include <gtest/gtest.h>

#include "Switchyard/CmdParser.h"

namespace kx::net {
namespace {

// The expected texts are written out in full, so a change that composer and parser made alike,
// which a round trip would miss, still fails here. Empty arguments stay as "" and keep their place
// among the four tokens.
TEST(LinkLine, WireForms) {
    EXPECT_EQ(composeLinkOpen({"PinCtrl", "tok", "", ""}), R"(@open "PinCtrl" "tok" "" "")");
    EXPECT_EQ(composeLinkOk(), "@ok");
    EXPECT_EQ(composeLinkError("bad token"), R"(@error "bad token")");
}

TEST(LinkLine, EveryTextRoundTrips) {
    // Quotes, a backslash, an LF, control bytes and a byte above 0x7e each have to come back
    // unchanged.
    const LinkOpen open{"Pin\"Ctrl\"", "a\\b", "line\nbreak\x01", std::string("\x7f\xff", 2)};
    const std::string line = composeLinkOpen(open);
    // A raw LF would end the line early: the line reader would hand on two broken lines instead of
    // one.
    EXPECT_EQ(line.find('\n'), std::string::npos);
    const LinkLine parsed = parseLinkLine(line);
    ASSERT_EQ(parsed.kind, LinkLine::Kind::Open);
    EXPECT_EQ(parsed.open.remoteEndpoint, open.remoteEndpoint);
    EXPECT_EQ(parsed.open.remoteArg1, open.remoteArg1);
    EXPECT_EQ(parsed.open.remoteArg2, open.remoteArg2);
    EXPECT_EQ(parsed.open.extra, open.extra);

    const LinkLine error = parseLinkLine(composeLinkError("no \"such\" endpoint"));
    ASSERT_EQ(error.kind, LinkLine::Kind::Error);
    EXPECT_EQ(error.why, "no \"such\" endpoint");
    // A CR left at the end is accepted here, although "@ok 1" is refused below.
    EXPECT_EQ(parseLinkLine("@ok\r").kind, LinkLine::Kind::Ok);

    const LinkLine warn = parseLinkLine(composeLinkWarn("pad \"Gate\": no monitor\n"));
    ASSERT_EQ(warn.kind, LinkLine::Kind::Warn);
    EXPECT_EQ(warn.why, "pad \"Gate\": no monitor\n");

    const LinkLine ping = parseLinkLine(composeLinkPing(41));
    EXPECT_EQ(ping.kind, LinkLine::Kind::Ping);
    EXPECT_EQ(ping.count, 41);
    EXPECT_EQ(composeLinkPong(41), "@pong 41");
    EXPECT_EQ(parseLinkLine("@pong 41").kind, LinkLine::Kind::Pong);
}

TEST(LinkLine, RejectsWhatIsNoLinkLine) {
    // Each line breaks one rule: "@open 1 2 3 4" has the right number of tokens, so only their
    // type can get it refused.
    const struct {
        const char* line;
        const char* why;
    } cases[] = {
        {R"(open "PinCtrl" "" "" "")", "no '@'"},
        {"@", "no name"},
        {"@hello", "unknown name"},
        {R"(@open "PinCtrl" "" "")", "a token missing"},
        {R"(@open "PinCtrl" "" "" "" "")", "a token too many"},
        {"@open 1 2 3 4", "integers for texts"},
        {"@ok 1", "@ok takes nothing"},
        {"@error", "@error needs its reason"},
        {R"(@error "unterminated)", "a broken text"},
        {"@ping", "@ping needs its number"},
        {R"(@pong "1")", "a text for the number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_THROW(parseLinkLine(c.line), CmdParseError);
    }
}

} // namespace
} // namespace kx::net
