// CmdParser on arbitrary bytes: the input up to its first LF chooses the
// getters, the rest is the line. Every failure must be a CmdParseError; what
// the getters hand out must agree with what they promise.
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Basekit/AssertionException.h"
#include "FuzzSupport.h"
#include "Switchyard/CmdComposer.h"
#include "Switchyard/CmdParser.h"

using kx::CmdComposer;
using kx::CmdParseError;
using kx::CmdParser;
using kx::fuzz::fault;

namespace {

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Runs one getter per byte of `ops` and holds each to the same rule: it takes one token or none,
// and position plus remaining never changes. Each case leaves in `moved` whether a token should be
// gone; the checks after the switch compare that with the real position.
void drain(CmdParser& parser, std::string_view ops) {
    for (unsigned char op : ops) {
        const size_t before = parser.position();
        const size_t remaining = parser.remaining();
        bool moved = true;
        try {
            // The byte modulo 8 picks the getter: 'a' is 97, 97 % 8 is 1, so getInt.
            switch (op % 8) {
            case 0:
                kx::fuzz::touch(parser.getStr());
                break;
            case 1:
                parser.getInt();
                break;
            case 2:
                parser.getUInt();
                break;
            case 3: {
                // A nonzero start keeps a size that was never set from passing for an empty value.
                size_t size = 12345;
                const char* bytes = parser.getBytes(&size);
                kx::fuzz::touchBytes(bytes, static_cast<long>(size));
                // Reads the byte just past the value; the terminator has to be there even when the
                // value itself holds zero bytes.
                if (bytes[size] != '\0')
                    fault("getBytes: value not NUL-terminated");
                break;
            }
            case 4: {
                // 'x' is none of the accepted flags, so a call that leaves it unset ends in one of
                // the faults below.
                char flag = 'x';
                const char* value = parser.getTokenNull(&flag);
                if ((value == nullptr) != (flag == '\0'))
                    fault("getTokenNull: flag and value disagree");
                if (value == nullptr) {
                    // Null stands for the end of the tokens: nothing is taken, and it is right
                    // only when none were left before the call.
                    moved = false;
                    if (remaining != 0)
                        fault("getTokenNull: null with tokens left");
                    break;
                }
                kx::fuzz::touch(value);
                if (flag == '#') {
                    // A byte value is '#' and two lower-case hex digits per byte, so its length is
                    // odd: "#0aff" has 5 characters for two bytes, and "#" alone is the empty
                    // value.
                    const size_t n = std::strlen(value);
                    if (value[0] != '#' || n % 2 != 1)
                        fault("getTokenNull: bad byte spelling", value);
                    for (size_t i = 1; i < n; ++i)
                        if (!isHex(value[i]))
                            fault("getTokenNull: bad byte spelling", value);
                } else if (flag != '"' && flag != '0') {
                    fault("getTokenNull: unknown flag");
                }
                break;
            }
            case 5: {
                static const char* const kPrefixes[] = {"", "pk:", "sd:", "vf:", "as:"};
                // The bits above the lowest three choose the prefix, with null as a sixth choice:
                // op 13 gives 13 / 8 % 6 = 1, "pk:", and op 45 gives 5, null.
                const char* prefix = op / 8 % 6 == 5 ? nullptr : kPrefixes[op / 8 % 6];
                const char* last = parser.getLastCmd(prefix);
                kx::fuzz::touch(last);
                const std::string& word = parser.getCmdWord();
                if (std::string_view(last).size() > word.size())
                    fault("getLastCmd longer than the command word");
                moved = false;
                break;
            }
            case 6:
                // The flag pointer may be null; a token is still taken unless the line is used up.
                parser.getTokenNull(nullptr);
                moved = remaining != 0;
                break;
            default:
                moved = false;
                // Both counts are unsigned, so a sum that wrapped around would be smaller than one
                // of its parts.
                if (parser.remaining() + parser.position() < parser.position())
                    fault("remaining/position overflow");
                break;
            }
        } catch (const CmdParseError& e) {
            kx::fuzz::touch(e.what());
            // A token of the wrong kind stays; one out of range may be taken.
            if (parser.position() != before && parser.position() != before + 1)
                fault("position moved by more than one token on an error");
            // After an error either outcome passes the position check below, but the sum of
            // position and remaining must still hold.
            moved = parser.position() != before;
        }
        if (parser.position() != before + (moved ? 1 : 0))
            fault("position moved unexpectedly");
        if (parser.remaining() + parser.position() != remaining + before)
            fault("token count changed while reading");
    }
}

using Tokens = std::vector<std::pair<char, std::string>>;

// Every token of a parsed line, as getTokenNull spells it.
Tokens tokensOf(CmdParser& parser) {
    Tokens tokens;
    char flag = 0;
    // Reads up to the null that marks the end, so the parser has no tokens left afterwards. The
    // flag is kept beside the text because a string "1" and an integer 1 would otherwise compare
    // equal.
    while (const char* value = parser.getTokenNull(&flag))
        tokens.emplace_back(flag, value);
    return tokens;
}

// Expects a digit or a lower-case a to f and does not check: '7' gives 7, 'c' gives 12.
int hexValue(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

// What the parser read, written again by the composer, must read the same.
void checkRoundTrip(std::string_view line) {
    // A parser of its own, so the one that `drain` reads next still stands at its first token.
    CmdParser parser(line);
    const std::string word = parser.getCmdWord();
    const Tokens tokens = tokensOf(parser);
    CmdComposer composer;
    try {
        composer.beginCmd(word.c_str());
        for (const auto& [flag, value] : tokens) {
            if (flag == '"') {
                composer.writeStr(value);
            } else if (flag == '0') {
                int64_t number = 0;
                // The range covers both integer writers, and int64_t holds all of it: -5 goes out
                // through writeInt, 4000000000, too big for int32_t, through writeUInt.
                if (!CmdParser::readInteger(value, INT32_MIN, UINT32_MAX, &number))
                    fault("an integer token that does not read back", value.c_str());
                if (number < 0)
                    composer.writeInt(static_cast<int32_t>(number));
                else
                    composer.writeUInt(static_cast<uint32_t>(number));
            } else {
                std::string bytes;
                // Starts after the '#' and takes two digits a turn: "#0aff" gives 0x0a at i = 1
                // and 0xff at i = 3.
                for (size_t i = 1; i + 1 < value.size(); i += 2)
                    bytes.push_back(
                        static_cast<char>(hexValue(value[i]) << 4 | hexValue(value[i + 1])));
                composer.writeBytes(bytes.data(), bytes.size());
            }
        }
        composer.endCmd();
    } catch (const kx::AssertionException& e) {
        fault("the composer refused what the parser took:", e.what());
    }
    try {
        CmdParser again(composer.line());
        if (again.getCmdWord() != word || tokensOf(again) != tokens)
            fault("a composed line reads differently");
    } catch (const CmdParseError& e) {
        fault("the parser refused a composed line:", e.what());
    }
}

} // namespace

// The order matters: the line is parsed, checked by a round trip, and only then are its tokens
// used up by `drain`; the fresh parser comes last to confirm the outcome.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t lf = input.find('\n');
    // "ab\nfoo 1" gives the ops "ab" and the line "foo 1"; without an LF the whole input is the
    // line and no getter runs.
    const std::string_view ops =
        lf == std::string_view::npos ? std::string_view() : input.substr(0, lf);
    const std::string_view line = lf == std::string_view::npos ? input : input.substr(lf + 1);

    // One parser for the whole run: its buffers are reused from line to line.
    static CmdParser parser;
    bool parsed = false;
    try {
        parser.parse(line);
        parsed = true;
    } catch (const CmdParseError& e) {
        kx::fuzz::touch(e.what());
        // The parser may still have held the command of an earlier input, so a refusal has to
        // clear that as well.
        if (parser.remaining() != 0 || !parser.getCmdWord().empty())
            fault("a refused line left a command in the parser");
    } catch (...) {
        fault("parse threw something else than CmdParseError");
    }
    if (parsed && parser.getCmdWord().empty())
        fault("a parsed line without a command word");
    if (parsed)
        checkRoundTrip(line);
    try {
        // Runs after a refused line too, which tries the getters on a parser without tokens.
        drain(parser, ops);
    } catch (...) {
        fault("a getter threw something else than CmdParseError");
    }
    // The same line again through a fresh parser must decode the same way.
    try {
        CmdParser fresh(line);
        if (!parsed)
            fault("a refused line parsed the second time");
        // `drain` may have taken some tokens, so the total of the first parser is what it has left
        // plus what it has read.
        if (fresh.remaining() != parser.remaining() + parser.position())
            fault("two parses of one line disagree");
    } catch (const CmdParseError&) {
        if (parsed)
            fault("a line parsed once was refused the second time");
    }
    return 0;
}
