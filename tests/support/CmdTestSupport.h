// What tests of the command layer share: a shell that records the lines sent
// through it, delivery of a line to a handler as the shell does it, an event
// of a given kind, and the checks of an assertion and of a record on the wire.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "Switchyard/CmdComposer.h"
#include "Switchyard/CmdHandler.h"
#include "Switchyard/CmdParser.h"
#include "Switchyard/ISwitchyard.h"
#include "Switchyard/SwitchyardAssertionException.h"

namespace kx::test {

// Owns the one composer it hands out; keeps a copy of every line sent and
// every handler detached.
class RecordingSwitchyard : public ISwitchyard {
public:
    CmdComposer* getComposer() override { return &composer; }
    void sendCmd(CmdComposer* sent) override { lines.emplace_back(sent->line()); }
    void detachHandler(CmdHandler* handler) override { detached.push_back(handler); }

    CmdComposer composer;
    std::vector<std::string> lines;
    std::vector<CmdHandler*> detached;
};

// Parses the line and hands it to the handler, as the shell does.
inline bool deliver(CmdHandler& handler, std::string_view line) {
    CmdParser parser(line);
    return handler.handleCmd(&parser);
}

// A connection notice (or any other kind) as the shell raises it.
class KindEvent : public ICmdEvent {
public:
    explicit KindEvent(int kind) : kind(kind) {}
    int getKind() const override { return kind; }

private:
    int kind;
};

// A line, and why it is in the table.
struct LineCase {
    const char* why;
    std::string line;
};

// The call must raise Exception with exactly this expression text and, when
// one is given, this source file.
template <class Exception = SwitchyardAssertionException, class Call>
void expectAssertion(Call&& call, std::string_view text,
                     std::optional<std::string_view> sourceFile = std::nullopt) {
    try {
        call();
        ADD_FAILURE() << "no assertion";
    } catch (const Exception& e) {
        EXPECT_EQ(e.getText(), text);
        if (sourceFile) {
            EXPECT_EQ(e.getSourceFile(), *sourceFile);
        }
    }
}

// The records composed after one command word, as a proxy places them.
template <class... Recs>
std::string composeLine(const char* prefix, const char* name, const Recs&... recs) {
    CmdComposer composer;
    composer.setPrefix(prefix);
    composer.beginCmd(name);
    (recs.compose(&composer), ...);
    composer.endCmd();
    return std::string(composer.line());
}

// Parses rec from the tokens of line, which it must take to the end.
template <class Rec> void parseWhole(std::string_view line, Rec& rec) {
    CmdParser parser(line);
    rec.parse(&parser);
    EXPECT_EQ(parser.remaining(), 0u);
}

// Each line fails to parse as a record, and the record it was parsed into is
// left as it was.
template <class Rec>
void expectMalformedLeavesRecord(const Rec& sample, const std::vector<LineCase>& cases) {
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.why);
        Rec rec = sample;
        try {
            CmdParser parser(c.line);
            rec.parse(&parser);
            ADD_FAILURE() << "no parse error";
        } catch (const CmdParseError&) {
        }
        EXPECT_EQ(rec, sample);
    }
}

} // namespace kx::test
