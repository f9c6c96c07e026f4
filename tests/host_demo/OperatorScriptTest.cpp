// Reading operator sessions: words and quoted values, control lines kept
// whole, picked dates and times, and the line named in every refusal.
#include "demo/OperatorScript.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

namespace kx::host {
namespace {

using ::testing::HasSubstr;

// Runs session text from memory through the script parser, under the name session.txt that its
// errors carry. A line that asks for something becomes one action, holding its line number and, by
// kind, a widget, a text or numbers. A line that cannot be read ends the parse with an exception.
std::vector<OperatorAction> parse(const std::string& text) {
    std::istringstream in(text);
    return parseOperatorScript(in, "session.txt");
}

TEST(OperatorScript, ReadsWordsQuotesDatesAndTimes) {
    const auto actions = parse("# a comment\n"
                               "click  Pad1.Btn2x2\n"
                               "set-date Pad1.SeekDate 2009-03-07\n"
                               "set-time Pad1.SeekTime 08:05\n"
                               "set-time Pad1.SeekTime 23:59:58\n"
                               "ctrl sd:SetConfigStr \"default_user_name\" \"op \\x41\"\n"
                               "wait-style \"Pad1.Layout D1\" SD_ACTIVE\n");
    ASSERT_EQ(actions.size(), 6u);
    EXPECT_EQ(actions[0].widget, "Pad1.Btn2x2");
    EXPECT_EQ(actions[0].line, 2);
    EXPECT_THAT(actions[1].values, ::testing::ElementsAre(2009, 3, 7));
    EXPECT_THAT(actions[2].values, ::testing::ElementsAre(8, 5, 0));
    EXPECT_THAT(actions[3].values, ::testing::ElementsAre(23, 59, 58));
    // The \x41 is still an escape here, not an A: a control line is passed on undecoded.
    EXPECT_EQ(actions[4].text, "sd:SetConfigStr \"default_user_name\" \"op \\x41\"");
    EXPECT_EQ(actions[5].widget, "Pad1.Layout D1");
}

TEST(OperatorScript, RefusesBadLinesNamingThem) {
    // A date must exist, not just fit the pattern: February 2009 has 28 days. 24:00 is past the
    // last hour, 23.
    const struct {
        const char* line;
        const char* why;
    } cases[] = {
        {"set-date W 2009-02-30", "bad date 2009-02-30"},
        {"set-date W 2009-13-01", "bad date"},
        {"set-date W today", "bad date"},
        {"set-time W 24:00", "bad time 24:00"},
        {"set-time W 08:05:00x", "bad time"},
        {"set-time W 8", "bad time"},
        {"click \"Pad1.Btn", "unterminated quote"},
        {"jump W", "unknown action jump"},
        {"click", "click takes 1 arguments"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The leading newline puts the bad line second, so the expected 2 shows that empty lines
        // are counted.
        EXPECT_THAT([&] { parse(std::string("\n") + c.line + "\n"); },
                    ::testing::ThrowsMessage<OperatorScriptError>(
                        HasSubstr(std::string("session.txt:2: ") + c.why)));
    }
}

} // namespace
} // namespace kx::host
