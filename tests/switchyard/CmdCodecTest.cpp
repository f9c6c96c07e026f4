// The wire codec: every token kind through compose and parse, texts that must
// survive any byte but NUL, and the lines a reader has to refuse as a whole.
#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "Basekit/CTimestamp.h"
#include "Switchyard/CmdComposer.h"
#include "Switchyard/CmdHost.h"
#include "Switchyard/CmdParser.h"
#include "Switchyard/SwitchyardAssertionException.h"
#include "support/CmdTestSupport.h"
#include "support/SampleRecords.h"

namespace kx {
namespace {

// Frames text as the single token of an sd:T command. The finished line is copied out because the
// composer that built it ends with this function.
std::string composeText(std::string_view text) {
    CmdComposer composer;
    composer.setPrefix("sd:");
    composer.beginCmd("T");
    composer.writeStr(text);
    composer.endCmd();
    return std::string(composer.line());
}

// One line of printable ASCII: nothing that could end it or start another.
void expectOnePrintableLine(std::string_view line) {
    // The loop variable is unsigned so that a byte such as 0xC3 is reported as 195 and not as a
    // negative number. ASSERT_TRUE leaves only this helper, at the first bad byte; the calling
    // test goes on.
    for (unsigned char c : line)
        ASSERT_TRUE(c >= 0x20 && c <= 0x7E) << "byte " << int(c) << " in: " << line;
}

// Composes text, checks the line, then reads it back. getStr gives a C string, so the comparison
// ends at the first NUL and text must not hold one. With remaining() at 0, the text is also known
// to have stayed one token instead of falling apart at a blank or quote inside it.
void expectTextRoundTrip(const std::string& text) {
    const std::string line = composeText(text);
    expectOnePrintableLine(line);
    CmdParser parser(line);
    EXPECT_EQ(parser.getStr(), text) << line;
    EXPECT_EQ(parser.remaining(), 0u);
}

// Compares whole lines literally, so a change in spacing, escape spelling or hex case fails here
// even if the parser would still read the result.
TEST(CmdComposer, WritesTheWireFormat) {
    CmdComposer composer;
    composer.setPrefix("sd:");
    composer.beginCmd("AddMonitorInfo");
    for (const char* text : {"Gate", "10.0.0.5"})
        composer.writeStr(text);
    composer.writeInt(7001);
    // A null text is written as "", just like the empty one after it. A reader therefore cannot
    // tell the two apart, but both keep their place in the token order.
    composer.writeStr(nullptr);
    composer.writeStr("");
    composer.writeStr("Lobby");
    composer.endCmd();
    EXPECT_TRUE(composer.isComplete());
    EXPECT_EQ(composer.line(), R"(sd:AddMonitorInfo "Gate" "10.0.0.5" 7001 "" "" "Lobby")");

    // The prefix is kept for the next command; beginCmd drops the old one.
    composer.beginCmd("T");
    // isComplete() is true only once endCmd has closed the line, so it has to fall back to false
    // as soon as the next command begins.
    EXPECT_FALSE(composer.isComplete());
    // The quote and the backslash get a backslash in front; the other four special bytes become \x
    // and two lower-case hex digits, so 0x0A is spelled \x0a. The length 8 counts the bytes after
    // C++ has resolved the literal.
    composer.writeStr(std::string_view("q\"b\\\x01\n\x7f\xAB", 8));
    composer.writeInt(INT32_MIN);
    composer.writeUInt(UINT32_MAX);
    // The size must be passed because the second byte is a NUL. The three bytes come out as
    // #0200ff, while a null pointer with size 0 still writes a token, a lone #.
    composer.writeBytes("\x02\x00\xff", 3);
    composer.writeBytes(nullptr, 0);
    composer.endCmd();
    EXPECT_EQ(composer.line(), R"(sd:T "q\"b\\\x01\x0a\x7f\xab" -2147483648 4294967295 #0200ff #)");

    // Plain runs longer than a block, and a NUL, which the composer escapes,
    // at the end of one.
    composer.beginCmd("Window_SetBackgroundStyle");
    composer.writeStr("SD_ActiveDisplayWindow");
    // Sixteen digits and letters, a NUL at index 16, then z and a quote: 19 bytes. Without the
    // explicit length the view would end before the NUL and the case would test nothing but plain
    // text.
    composer.writeStr(std::string_view("0123456789abcdef\0z\"", 19));
    composer.endCmd();
    EXPECT_EQ(composer.line(),
              R"(sd:Window_SetBackgroundStyle "SD_ActiveDisplayWindow" "0123456789abcdef\x00z\"")");
}

// Prefix and name together form the command word, and a bad byte in either one has to be refused.
// An empty prefix is fine as long as the name fills the word, which is why the last case can carry
// sd: in its name.
TEST(CmdComposer, RefusesCommandWordsAReaderCouldNotSplitOff) {
    const struct {
        const char* prefix;
        const char* name;
        const char* why;
    } cases[] = {
        {"", "", "empty word"},
        {"", nullptr, "null name, no prefix"},
        {"", "@open", "reserved for link lines"},
        {"sd:", "A B", "blank"},
        {"sd:", "A\"", "quote"},
        {"sd:", "#A", "hash"},
        {"sd:", "A\\B", "backslash"},
        {"sd:", "A\x7f", "DEL"},
        {"s\nd:", "A", "control byte in the prefix"},
        {"sd:", "A\xc3\xa9", "non-ASCII"},
        {"sd:", "Window_SetFocus#", "hash after eight bytes"},
        {"sd:", "Window_S\tetFocus", "tab in the second eight"},
        {"", "sd:Window_SetBackground\x80Style", "high byte past sixteen"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        CmdComposer composer;
        // This call stands outside the expected assertion: even the prefix with a line feed in it
        // must be taken here, and is refused only when beginCmd puts the word together.
        composer.setPrefix(c.prefix);
        test::expectAssertion([&] { composer.beginCmd(c.name); }, "0 && \"Invalid command word\"",
                              "Switchyard");
        // The refused beginCmd must not leave a command half open, or this integer would be
        // appended to a line that has no valid word.
        EXPECT_THROW(composer.writeInt(1), SwitchyardAssertionException) << "token without a word";
    }
}

// Tokens are taken only between beginCmd and endCmd. The test tries one before the first command
// and one after a finished one; the composer stays usable after the first refusal, and the second
// leaves the finished line as it was.
TEST(CmdComposer, RefusesTokensOutsideACommand) {
    CmdComposer composer;
    EXPECT_THROW(composer.writeStr("x"), SwitchyardAssertionException);
    composer.setPrefix("sd:");
    composer.beginCmd("T");
    composer.endCmd();
    EXPECT_THROW(composer.writeInt(1), SwitchyardAssertionException);
    EXPECT_EQ(composer.line(), "sd:T");
}

TEST(CmdCodec, EveryTokenKindRoundTrips) {
    std::string allBytes;
    for (int c = 0; c < 256; ++c)
        allBytes.push_back(static_cast<char>(c));
    // The text \x41 is four characters here and must come back as those four, not as the letter A.
    // allBytes holds byte value i at index i, so substr(1) drops just the NUL, which a text cannot
    // carry.
    std::vector<std::string> texts = {"",   "Gate", " lead and trail ", "\"\"", "\\", "\\x41",
                                      "#1", "-5",   allBytes.substr(1)};
    // Texts are scanned sixteen and eight bytes at a time: an escaped byte
    // at every offset of a block, and plain runs around a block's length.
    for (size_t at = 0; at < 18; ++at) {
        // Even offsets get a quote and odd ones a backslash: at 3 this gives xxx\y. The trailing y
        // shows that reading goes on correctly after the escape.
        texts.push_back(std::string(at, 'x') + (at % 2 == 0 ? "\"" : "\\") + "y");
        // Lengths 8 to 25, which puts the closing quote just before, on and just after the
        // multiples of eight.
        texts.push_back(std::string(at + 8, 'z'));
    }
    // Besides the limits of the type, 999999999 and 1000000000 mark the step from nine to ten
    // digits. The unsigned list below adds 2147483648, the first value that getInt could not
    // return.
    const std::vector<int32_t> ints = {INT32_MIN, -1, 0, 1, 7001, 999999999, 1000000000, INT32_MAX};
    const std::vector<uint32_t> uints = {0, 1, 999999999u, 1000000000u, 2147483648u, UINT32_MAX};
    // Byte strings are spelled and read sixteen bytes at a time: lengths
    // around a block's.
    std::vector<std::string> byteStrings = {"", std::string(1, '\0'), allBytes};
    // Takes the last size bytes of allBytes: 15 gives 0xF1 to 0xFF, 47 gives 0xD1 to 0xFF. The
    // runs are made of high bytes, so a sign extension in the hex conversion would show up.
    for (size_t size : {15, 16, 17, 31, 32, 33, 47})
        byteStrings.push_back(allBytes.substr(256 - size));

    // All tokens go into one line, so the reading loops below must run in the same order as these
    // writing loops: texts, signed, unsigned, byte strings.
    CmdComposer composer;
    composer.setPrefix("vf:");
    composer.beginCmd("Mix");
    for (const auto& text : texts)
        composer.writeStr(text);
    for (int32_t value : ints)
        composer.writeInt(value);
    for (uint32_t value : uints)
        composer.writeUInt(value);
    for (const auto& bytes : byteStrings)
        composer.writeBytes(bytes.data(), bytes.size());
    composer.endCmd();
    expectOnePrintableLine(composer.line());

    CmdParser parser(composer.line());
    EXPECT_EQ(parser.getCmdWord(), "vf:Mix");
    // Read everything before comparing: a value handed out must stay valid
    // while later tokens are read.
    std::vector<const char*> readTexts;
    // Only the pointers are kept, not copies of the texts. If the parser reused one buffer for
    // each token it hands out, the comparison at the end would find later contents in the earlier
    // texts.
    for (size_t i = 0; i < texts.size(); ++i)
        readTexts.push_back(parser.getStr());
    for (int32_t value : ints)
        EXPECT_EQ(parser.getInt(), value);
    for (uint32_t value : uints)
        EXPECT_EQ(parser.getUInt(), value);
    std::vector<std::string_view> readBytes;
    for (size_t i = 0; i < byteStrings.size(); ++i) {
        size_t size = 0;
        const char* data = parser.getBytes(&size);
        // The view keeps pointer and size together, since byte strings may contain NULs and cannot
        // be measured afterwards.
        readBytes.emplace_back(data, size);
    }
    EXPECT_EQ(parser.remaining(), 0u);
    // At the end of the line getTokenNull answers with a null pointer, where the typed getters
    // throw CmdParseError.
    EXPECT_EQ(parser.getTokenNull(), nullptr);
    for (size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(readTexts[i], texts[i]) << "text " << i;
    for (size_t i = 0; i < byteStrings.size(); ++i)
        EXPECT_EQ(readBytes[i], byteStrings[i]) << "bytes " << i;

    // getText hands out the same texts with their lengths.
    parser.parse(composer.line());
    // Parsing again starts over at the first token. The pointers gathered above belong to the
    // earlier parse and are not looked at after this point.
    for (size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(parser.getText(), texts[i]) << "text " << i;
}

TEST(CmdCodec, AnyTextWithoutNulRoundTripsOnOneLine) {
    // The second text would look like a link line of its own if its line feeds went out raw. The
    // sixth is a backslash followed by x00, not a NUL: the composer doubles the backslash, so the
    // parser does not meet the \x00 escape, which it refuses.
    const std::string table[] = {
        "\r\n",
        "\n\"@open\"\n",
        "\x7f\x80\xff",
        "tab\there",
        "ends with \\",
        "\\x00 spelt",
        "\xe5\x8f\xb0\xe5\x8c\x97",
    };
    for (const auto& text : table) {
        SCOPED_TRACE(text);
        expectTextRoundTrip(text);
    }
    // The fixed seed makes a failing round come up again on the next run with the same standard
    // library. Another library may draw other texts, because the standard fixes the engine's
    // output but not the distribution's.
    std::mt19937 random(20261222);
    // From the empty text up to five blocks of sixteen bytes.
    std::uniform_int_distribution<int> length(0, 80);
    // Starts at 1 to leave out NUL. The distribution draws int because the standard does not allow
    // char as its type; the cast below brings the value back to one byte.
    std::uniform_int_distribution<int> byte(1, 255);
    for (int round = 0; round < 2000; ++round) {
        std::string text(static_cast<size_t>(length(random)), ' ');
        for (char& c : text)
            c = static_cast<char>(byte(random));
        SCOPED_TRACE(round);
        expectTextRoundTrip(text);
    }
}

// All four lines must decode to the same word and the same three tokens, so one set of
// expectations serves them all. Blanks are spaces or tabs; a CR is taken at the very end of the
// line.
TEST(CmdParser, AcceptsWhatAWriterMightLeaveAround) {
    const struct {
        const char* line;
        const char* why;
    } cases[] = {
        {"sd:T \"a b\" -5 #0aff", "plain"},
        {"sd:T   \"a b\"\t-5  \t#0AFF  ", "runs of blanks, trailing blanks, upper-case hex"},
        {"sd:T \"a b\" -5 #0aff\r", "one trailing CR"},
        {"  sd:T \"a\\x20b\" -5 #0aff", "leading blanks, upper and lower escape"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        CmdParser parser(c.line);
        EXPECT_EQ(parser.getCmdWord(), "sd:T");
        EXPECT_STREQ(parser.getStr(), "a b");
        EXPECT_EQ(parser.getInt(), -5);
        size_t size = 0;
        const char* data = parser.getBytes(&size);
        EXPECT_EQ(std::string_view(data, size), "\x0a\xff");
        EXPECT_EQ(parser.remaining(), 0u);
    }
    // Hex digits of escapes are read in both cases: \x4a and \x4A are both J.
    CmdParser parser("sd:T \"\\x41\\x4a\\x4A\"");
    EXPECT_STREQ(parser.getStr(), "AJJ");
}

// What a decoder does with the line after parse: s text, i int, u uint, b bytes.
struct BadLine {
    // Owns its text, unlike the other fields, because the over-long case is put together at run
    // time.
    std::string line;
    // One letter for each getter call, in order. Empty means that parse itself must refuse the
    // line; otherwise the last letter is the read that has to fail. With ssi two texts are read
    // and the integer read throws.
    const char* reads;
    const char* expected; // part of the message
    const char* why;
};

// Separates two kinds of fault: a malformed line, refused by parse before a token can be read, and
// a sound line read with the wrong getter. So -2147483649 fails in parse, being below anything the
// wire allows, while 2147483648 parses, as it fits an unsigned integer, and fails only in getInt.
TEST(CmdParser, RejectsMalformedCommandsWithAClearMessage) {
    // Tokens are counted from 0 and columns from 1. In sd:X "ok" "\q" the second text starts at
    // column 11, but the message names 12, where the bad escape is; an unterminated text is
    // reported at its opening quote. Quoted bytes are escaped in messages, so one backslash of the
    // line appears as two. The over-long line has 5 + 1048576 = 1048581 bytes.
    const std::vector<BadLine> cases = {
        {"", "", "empty command line", "empty"},
        {" \t\r", "", "empty command line", "blanks only"},
        {"@open \"Main\"", "", "'@open': a command word cannot begin with '@'", "link line"},
        {"sd:A\"b\" 1", "", "byte '\"' at column 5 is not allowed in a command word",
         "quote in the word"},
        {"sd:A\x01 1", "", "byte '\\x01' at column 5", "control byte in the word"},
        {"sd:X 'a'", "", "sd:X: token 0 (column 6): a token cannot begin with '''",
         "unknown token start"},
        {"sd:X \"a\"\"b\"", "", "sd:X: token 0 (column 9): no blank after the token",
         "texts not separated"},
        {"sd:X 1 #00\"x", "", "token 1 (column 11): bad hex digits '\"x'", "bytes then text"},
        {"sd:X \"ok\" \"\\q\"", "", "token 1 (column 12): bad escape '\\\\q'", "bad escape"},
        {"sd:X \"\\x4g\"", "", "bad escape '\\\\x4g'", "bad hex in an escape"},
        {"sd:X \"\\x4", "", "bad escape", "escape cut by the end"},
        {"sd:X \"\\x00\"", "", "\\x00 in a text", "NUL cannot be held"},
        {"sd:X \"a\tb\"", "", "raw byte '\\x09' in a text", "tab inside a text"},
        {"sd:X \"\xc3\xa9\"", "", "raw byte '\\xc3' in a text", "raw non-ASCII"},
        {"sd:X \"abc", "", "token 0 (column 6): unterminated text", "unterminated"},
        {"sd:X \"abc\\\"", "", "unterminated text", "closing quote escaped"},
        {"sd:X #abc", "", "odd number of hex digits", "odd hex"},
        {"sd:X #zz", "", "bad hex digits 'zz'", "not hex"},
        {"sd:X +1", "", "a token cannot begin with '+'", "plus sign"},
        {"sd:X 007", "", "not an integer", "leading zeros"},
        {"sd:X 0a", "", "not an integer", "zero run into a letter"},
        {"sd:X -0", "", "not an integer", "negative zero"},
        {"sd:X 1-2", "", "not an integer", "sign inside"},
        {"sd:X 4294967296", "", "not an integer", "over the wire range"},
        {"sd:X -2147483649", "", "not an integer", "under the wire range"},
        {"sd:X 99999999999999999999999", "", "not an integer", "over 64 bits"},
        {"sd:X " + std::string(CmdParser::kMaxLineLength, 'a'), "",
         "'sd:X': line of 1048581 bytes is over the limit of 1048576", "over-long line"},
        {R"(sd:AddMonitorInfo "Gate" "10.0.0.5" "7001")", "ssi",
         "sd:AddMonitorInfo: token 2 (column 37): expected an integer, found a text", "wrong kind"},
        {"sd:X 5", "b", "token 0 (column 6): expected a byte string, found an integer",
         "integer for bytes"},
        {"sd:X #00", "s", "expected a text, found a byte string", "bytes for a text"},
        {"sd:X \"a\"", "ss", "sd:X: token 1: expected a text, found the end of the line",
         "missing token"},
        {"sd:X 2147483648", "i", "integer 2147483648 out of range for a 32-bit signed integer",
         "int over"},
        {"sd:X -2147483649", "", "not an integer", "int under"},
        {"sd:X -1", "u", "integer -1 out of range for a 32-bit unsigned integer", "uint under"},
        {"sd:X 1 2 3", "uuuu", "token 3: expected an integer, found the end of the line",
         "missing uint"},
    };
    CmdParser parser; // one parser throughout: a fault must not leak into the next line
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Stays empty if nothing throws. No expected text in the table is empty, so a line that is
        // wrongly accepted fails the search below.
        std::string message;
        try {
            parser.parse(c.line);
            for (const char* read = c.reads; *read != '\0'; ++read) {
                size_t size;
                switch (*read) {
                case 's':
                    parser.getStr();
                    break;
                case 'i':
                    parser.getInt();
                    break;
                case 'u':
                    parser.getUInt();
                    break;
                default:
                    parser.getBytes(&size);
                }
            }
        } catch (const CmdParseError& e) {
            message = e.what();
        }
        EXPECT_NE(message.find(c.expected), std::string::npos) << "message: " << message;
        // Messages quote parts of the bad line, and some of these hold control or high bytes. They
        // must be escaped there too, or a message could break the line it is printed on.
        expectOnePrintableLine(message);
        // Only for lines that parse refused. After a failed getter the command is still loaded, so
        // its word is rightly there.
        if (*c.reads == '\0') {
            EXPECT_EQ(parser.getCmdWord(), "") << "a refused line leaves no command";
            EXPECT_EQ(parser.remaining(), 0u);
        }
    }
    // The last case ended in a failed read, in the middle of a loaded line; a good line must start
    // from its own first token all the same.
    parser.parse("sd:Good \"after\" 1");
    EXPECT_STREQ(parser.getStr(), "after");
    EXPECT_EQ(parser.getInt(), 1);
}

// The sample has 68 digits, that is 34 bytes, so both the block reader and the pair-by-pair rest
// take part. The same digits go through in both cases, then once more for each position with that
// digit spoiled.
TEST(CmdParser, ReadsByteStringsInEitherCaseAndFindsABadDigitAnywhere) {
    // Long enough for two blocks of sixteen bytes and a few pairs after.
    const std::string lower =
        "0123456789abcdef0123456789abcdefa0b1c2d3e4f5a6b7c8d9eafbfcfdfe0f1e2d";
    std::string upper = lower;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Two parsers, so that the bytes handed out by the first stay valid while the second is
    // reading and both results can be compared directly.
    CmdParser upperParser("sd:X #" + upper + " 1");
    CmdParser parser("sd:X #" + lower);
    size_t size = 0;
    const char* bytes = upperParser.getBytes(&size);
    EXPECT_EQ(upperParser.getInt(), 1);
    // Has to stop the test on a mismatch, because the next lines index the bytes by this size.
    ASSERT_EQ(size, lower.size() / 2);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0x01);
    EXPECT_EQ(static_cast<unsigned char>(bytes[size - 1]), 0x2d);
    size_t lowerSize = 0;
    const char* lowerBytes = parser.getBytes(&lowerSize);
    EXPECT_EQ(std::string_view(lowerBytes, lowerSize), std::string_view(bytes, size));
    parser.parse("sd:X #" + upper);
    EXPECT_STREQ(parser.getTokenNull(), ("#" + lower).c_str()) << "spelled again in lower case";

    for (size_t at = 0; at < lower.size(); ++at) {
        SCOPED_TRACE(at);
        std::string line = "sd:X #" + lower;
        // Index 6 is the first digit after sd:X and the #. The spoiler goes round g, a quote and a
        // high byte; as that cycle is three long and a pair two, each of them lands on first and
        // second digits of pairs.
        line[6 + at] = at % 3 == 0 ? 'g' : at % 3 == 1 ? '"' : '\x80';
        std::string message;
        try {
            parser.parse(line);
        } catch (const CmdParseError& e) {
            message = e.what();
        }
        // Faults are reported for the pair, not the digit. For at = 5 the bad byte is at index 11,
        // its pair starts at index 10, and the message must say column 11. The closing parenthesis
        // in the search keeps column 1 from matching 11.
        const size_t pair = 6 + at - at % 2;
        EXPECT_NE(message.find("(column " + std::to_string(pair + 1) + "): bad hex digits"),
                  std::string::npos)
            << message;
    }
}

// Unlike bad hex digits or escapes, which are quoted in their messages, a bad integer is named
// only by its token number.
TEST(CmdParser, AMalformedIntegerIsNotQuotedInItsMessage) {
    // A secret sent unquoted by mistake reads as a bad integer; its message
    // may reach a log line, so it names the token without holding it.
    std::string message;
    try {
        CmdParser parser(R"(sd:SetConfigStr "default_password" 9secret)");
    } catch (const CmdParseError& e) {
        message = e.what();
    }
    // Also proves that something was thrown: an empty message would pass the check below without
    // showing anything.
    EXPECT_NE(message.find("token 1"), std::string::npos) << message;
    EXPECT_EQ(message.find("secret"), std::string::npos) << message;
}

TEST(CmdParser, ReadsIntegersOfEveryLength) {
    // Short integers are read eight bytes at a time, longer ones digit by
    // digit: every length, at the end of the line and before a blank.
    CmdParser parser;
    for (const char digit : {'1', '9'}) {
        for (size_t length = 1; length <= 10; ++length) {
            std::string digits(length, digit);
            // A leading 1 keeps ten digits within 32 bits: ten nines would not fit, but 1999999999
            // does. For length 3 the two rounds read 111 and 199.
            digits.front() = '1';
            const auto value = static_cast<uint32_t>(std::stoull(digits));
            SCOPED_TRACE(digits);
            for (const char* after : {"", " ", "\t7"}) {
                parser.parse("sd:N " + digits + after);
                EXPECT_EQ(parser.getUInt(), value);
                // The first read has used up the token, so the line is parsed again to read the
                // same digits as text.
                parser.parse("sd:N " + digits + after);
                EXPECT_STREQ(parser.getTokenNull(), digits.c_str());
            }
            if (value <= INT32_MAX) {
                parser.parse("sd:N -" + digits);
                // Widened before the minus sign, because negating an unsigned 32-bit 199 would
                // give 4294967097.
                EXPECT_EQ(parser.getInt(), -static_cast<int64_t>(value));
            }
        }
    }
}

TEST(CmdParser, ALineEndsWhereItDoesWhateverCameBefore) {
    // The parser decodes in a buffer it keeps from line to line and reads it
    // in blocks: what a longer line left after a shorter one's end must not
    // be taken for part of it.
    const struct {
        const char* before;
        const char* line;
        const char* expected; // the word and tokens as getTokenNull spells them, or the message
    } cases[] = {
        {"sd:X 1234567 8", "sd:X 12", "sd:X|12|"},
        {"sd:X 0 1234567", "sd:X 0", "sd:X|0|"},
        {"sd:X #00ff #aa", "sd:X #00", "sd:X|#00|"},
        {"sd:LongerCommandWord 1", "sd:Long", "sd:Long|"},
        {"sd:X \"abcdef\" 1", "sd:X \"ab", "sd:X: token 0 (column 6): unterminated text"},
        {"sd:X \"a\\x41\\\\\" 1", "sd:X \"a\\",
         "sd:X: token 0 (column 8): bad escape '\\\\' in a text (only \\\\, \\\" and \\xHH are "
         "allowed)"},
        {"sd:X #00ff #aa", "sd:X #00f",
         "sd:X: token 0 (column 6): byte string with an odd number of hex digits"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        CmdParser parser(c.before);
        std::string read;
        try {
            parser.parse(c.line);
            // Word and tokens are joined with a bar after each, so a leftover token shows up as
            // extra text and a lost one as missing text.
            read = parser.getCmdWord() + "|";
            while (const char* token = parser.getTokenNull())
                read += std::string(token) + "|";
        } catch (const CmdParseError& e) {
            read = e.what();
        }
        EXPECT_EQ(read, c.expected);
    }
}

// Texts come without their quotes and byte strings with their #, so the flag is what tells a text
// from another kind spelled the same: a quote for texts, 0 for integers and # for byte strings.
TEST(CmdParser, GetTokenNullReadsAnyKindAsText) {
    CmdParser parser("sd:T \"a b\" -5 #00ff #");
    const struct {
        const char* text;
        char flag;
    } expected[] = {{"a b", '"'}, {"-5", '0'}, {"#00ff", '#'}, {"#", '#'}};
    std::vector<const char*> read;
    for (const auto& e : expected) {
        char flag = 0;
        read.push_back(parser.getTokenNull(&flag));
        EXPECT_EQ(flag, e.flag);
    }
    // Starts as x to show that the call at the end of the line really resets the flag.
    char flag = 'x';
    EXPECT_EQ(parser.getTokenNull(&flag), nullptr);
    EXPECT_EQ(flag, '\0');
    EXPECT_EQ(parser.getTokenNull(), nullptr) << "stays at the end";
    for (size_t i = 0; i < read.size(); ++i)
        EXPECT_STREQ(read[i], expected[i].text) << "token " << i << " still valid";
}

// The prefix is compared as plain leading characters, so the whole word as prefix leaves an empty
// name, and a null, foreign or longer prefix leaves the word whole. One parser serves all cases: a
// call must cut from the full word, not from what an earlier call left.
TEST(CmdParser, GetLastCmdStripsOnlyAMatchingPrefix) {
    const struct {
        const char* prefix;
        const char* bare;
    } cases[] = {
        {"sd:", "AddPattern"}, {"vf:", "sd:AddPattern"},   {"sd:AddPattern", ""},
        {"", "sd:AddPattern"}, {nullptr, "sd:AddPattern"}, {"sd:AddPatternX", "sd:AddPattern"},
    };
    CmdParser parser("sd:AddPattern \"Gate\"");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prefix ? c.prefix : "null");
        EXPECT_STREQ(parser.getLastCmd(c.prefix), c.bare);
    }
}

// Both limits are inclusive, as 0 between 0 and 0 shows. INT64_MIN has to be accepted although its
// digits alone exceed INT64_MAX, and 18446744073709551616 has to be refused although it would wrap
// to 0 in 64 bits.
TEST(CmdParser, ReadIntegerIsStrict) {
    const struct {
        const char* text;
        int64_t min, max;
        bool ok;
        int64_t value;
    } cases[] = {
        {"0", 0, 0, true, 0},
        {"-1", -1, 0, true, -1},
        {"2147483647", INT32_MIN, INT32_MAX, true, INT32_MAX},
        {"2147483648", INT32_MIN, INT32_MAX, false, 0},
        {"-2147483648", INT32_MIN, INT32_MAX, true, INT32_MIN},
        {"-9223372036854775808", INT64_MIN, INT64_MAX, true, INT64_MIN},
        {"9223372036854775807", INT64_MIN, INT64_MAX, true, INT64_MAX},
        {"9223372036854775808", INT64_MIN, INT64_MAX, false, 0},
        {"-9223372036854775809", INT64_MIN, INT64_MAX, false, 0},
        {"18446744073709551616", INT64_MIN, INT64_MAX, false, 0},
        {"", INT64_MIN, INT64_MAX, false, 0},
        {"-", INT64_MIN, INT64_MAX, false, 0},
        {"+1", INT64_MIN, INT64_MAX, false, 0},
        {" 1", INT64_MIN, INT64_MAX, false, 0},
        {"1 ", INT64_MIN, INT64_MAX, false, 0},
        {"01", INT64_MIN, INT64_MAX, false, 0},
        {"-0", INT64_MIN, INT64_MAX, false, 0},
        {"1e3", INT64_MIN, INT64_MAX, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // No case expects 42, so finding it afterwards means that the function did not write to
        // the output.
        int64_t value = 42;
        EXPECT_EQ(CmdParser::readInteger(c.text, c.min, c.max, &value), c.ok);
        EXPECT_EQ(value, c.ok ? c.value : 42) << "untouched on failure";
    }
}

// Pins the order of the fields as literal text; a round trip alone would not notice if writer and
// reader both swapped the same two fields.
TEST(CmdCodec, PlatformRecordsKeepTheirFieldOrder) {
    const CmdHost host = test::sampleHost();
    const CTimestamp stamp(4000000000u, 999);

    const std::string line = test::composeLine("as:", "SetOutboundAddr", host, stamp);
    EXPECT_EQ(line, "as:SetOutboundAddr \"Outbound.Gate\" \"127.0.0.1\" 7001 "
                    "\"VidframeMain\" \"a1\" \"a2\" \"x\" 4000000000 999");

    CmdParser parser(line);
    CmdHost readHost;
    // Host and stamp read from one parser in the order they were written. The host must take
    // exactly its own seven tokens, or the stamp would start at the wrong one.
    readHost.parse(&parser);
    CTimestamp readStamp;
    readStamp.parse(&parser);
    EXPECT_EQ(readHost, host);
    EXPECT_EQ(readStamp, stamp);
    EXPECT_EQ(CTimestamp(), CTimestamp(0, 0));

    // The line itself is well formed, since -1 is a valid integer token, so parse is outside the
    // expectation and the refusal has to come from the stamp.
    parser.parse("vf:T -1 0");
    EXPECT_THROW(readStamp.parse(&parser), CmdParseError) << "a negative part";
}

} // namespace
} // namespace kx
