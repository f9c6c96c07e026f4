// Reading of operator sessions.
#include "demo/OperatorScript.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <iomanip>
#include <sstream>

#include <boost/date_time/gregorian/gregorian.hpp>

#include "Switchyard/CmdParser.h"

namespace kx::host {
namespace {

// One action word and what it stands for. The drop member counts only in rows of Kind::Drop; the
// others carry Camera as a filler that is not read.
struct DirectiveInfo {
    const char* word;
    OperatorAction::Kind kind;
    DropKind drop;
};

// parseLine() searches this table by word, describeAction() by kind and, for drops, by drop kind,
// so neither a word nor such a pair may appear twice. A new kind also needs a case in parseLine()
// and a line in operatorScriptFormat().
constexpr DirectiveInfo kDirectives[] = {
    {"click", OperatorAction::Kind::Click, DropKind::Camera},
    {"dblclick", OperatorAction::Kind::DoubleClick, DropKind::Camera},
    {"focus", OperatorAction::Kind::Focus, DropKind::Camera},
    {"select", OperatorAction::Kind::Select, DropKind::Camera},
    {"set-date", OperatorAction::Kind::SetDate, DropKind::Camera},
    {"set-time", OperatorAction::Kind::SetTime, DropKind::Camera},
    {"drop-camera", OperatorAction::Kind::Drop, DropKind::Camera},
    {"drop-camera-ex", OperatorAction::Kind::Drop, DropKind::CameraEx},
    {"drop-alarm", OperatorAction::Kind::Drop, DropKind::Alarm},
    {"drop-alarm-ex", OperatorAction::Kind::Drop, DropKind::AlarmEx},
    {"wait-ms", OperatorAction::Kind::WaitMs, DropKind::Camera},
    {"wait-style", OperatorAction::Kind::WaitStyle, DropKind::Camera},
    {"ctrl", OperatorAction::Kind::Control, DropKind::Camera},
    {"dump", OperatorAction::Kind::Dump, DropKind::Camera},
};

// Splits on blanks; a double quote starts a part that runs to the next one
// (\" and \\ escape inside), so key="two words" is one token. Written here
// because Boost's escaped_list_separator takes an unterminated quote without
// a word, and a mistyped line must be refused, not run as something else.
std::vector<std::string> tokenize(const std::string& line) {
    std::vector<std::string> tokens;
    std::string current;
    // Kept apart from current being empty, so that "" yields an empty token and does not vanish.
    bool inToken = false;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            // Inside quotes a backslash makes the next character literal, whichever it is. One at
            // the very end of the line is taken as text, and the line is then refused for its open
            // quote.
            if (c == '\\' && i + 1 < line.size()) {
                current += line[++i];
            } else if (c == '"') {
                // Ends the quoted part but not the token: "a"b is the single token ab.
                quoted = false;
            } else {
                current += c;
            }
        } else if (c == ' ' || c == '\t') {
            if (inToken)
                tokens.push_back(std::move(current));
            // A moved-from string has no specified content, so it is cleared before the next token
            // is collected.
            current.clear();
            inToken = false;
        } else {
            inToken = true;
            if (c == '"')
                quoted = true;
            else
                current += c;
        }
    }
    if (quoted)
        throw std::invalid_argument("unterminated quote");
    // The last token has no blank after it to push it.
    if (inToken)
        tokens.push_back(std::move(current));
    return tokens;
}

int readNumber(const std::string& text, int min, int max, const char* what) {
    int64_t value = 0;
    // The range is checked on the 64-bit value, so the cast to int loses nothing.
    if (!CmdParser::readInteger(text, min, max, &value))
        throw std::invalid_argument(std::string(what) + " must be a number from " +
                                    std::to_string(min) + " to " + std::to_string(max));
    return static_cast<int>(value);
}

// A real day: year, month and day.
void readDate(const std::string& text, int* out) {
    try {
        // Boost checks the calendar too, so 2023-02-30 is refused. Its exceptions are of several
        // types; turning them into invalid_argument lets parseOperatorScript() add the line
        // number.
        const boost::gregorian::date date = boost::gregorian::from_simple_string(text);
        out[0] = date.year();
        out[1] = date.month();
        out[2] = date.day();
    } catch (const std::exception&) {
        throw std::invalid_argument("bad date " + text + " (YYYY-MM-DD)");
    }
}

// A time of day, HH:MM or HH:MM:SS: hour, minute and second.
void readTime(const std::string& text, int* out) {
    // get_time takes a text that ends early ("8" for "%H:%M"), so the form
    // is picked by the text's colons.
    const auto colons = std::count(text.begin(), text.end(), ':');
    if (colons == 1 || colons == 2) {
        const char* form = colons == 2 ? "%H:%M:%S" : "%H:%M";
        // Zeroed so that HH:MM, which does not set the seconds, yields 0 for them.
        std::tm parsed{};
        std::istringstream in(text);
        in >> std::get_time(&parsed, form);
        // The whole text must be used up: "12:30x" leaves the x and is refused. The stream is
        // tested before peek(), which can itself set the fail bit at the end of the text.
        if (in && in.peek() == std::char_traits<char>::eof()) {
            out[0] = parsed.tm_hour;
            out[1] = parsed.tm_min;
            out[2] = parsed.tm_sec;
            return;
        }
    }
    throw std::invalid_argument("bad time " + text + " (HH:MM[:SS])");
}

void expectArgs(const std::vector<std::string>& tokens, size_t min, size_t max) {
    // tokens[0] is the action word, so "select W 3" has two arguments. There must be at least that
    // one token.
    const size_t args = tokens.size() - 1;
    if (args < min || args > max)
        throw std::invalid_argument(tokens[0] + " takes " +
                                    (min == max
                                         ? std::to_string(min)
                                         : std::to_string(min) + " to " + std::to_string(max)) +
                                    " arguments");
}

// Expects a line that starts with neither blank nor tab, as parseOperatorScript() passes it. That
// guarantees at least one token, so tokens[0] can be read. Each failure is a
// std::invalid_argument.
OperatorAction parseLine(const std::string& line) {
    // A control line's rest is a command line of the wire format, with its
    // own quoting: it is not split here.
    const std::string word = line.substr(0, line.find_first_of(" \t"));
    const std::vector<std::string> tokens =
        word == "ctrl" ? std::vector<std::string>{word} : tokenize(line);
    const DirectiveInfo* info = nullptr;
    for (const auto& d : kDirectives)
        if (tokens[0] == d.word)
            info = &d;
    if (info == nullptr)
        throw std::invalid_argument("unknown action " + tokens[0]);
    OperatorAction action;
    action.kind = info->kind;
    using Kind = OperatorAction::Kind;
    switch (info->kind) {
    case Kind::Click:
    case Kind::DoubleClick:
    case Kind::Focus:
        expectArgs(tokens, 1, 1);
        action.widget = tokens[1];
        break;
    case Kind::Select:
        expectArgs(tokens, 2, 2);
        action.widget = tokens[1];
        action.number = readNumber(tokens[2], 0, 1 << 20, "the index");
        break;
    case Kind::SetDate:
        expectArgs(tokens, 2, 2);
        action.widget = tokens[1];
        readDate(tokens[2], action.values);
        break;
    case Kind::SetTime:
        expectArgs(tokens, 2, 2);
        action.widget = tokens[1];
        readTime(tokens[2], action.values);
        break;
    case Kind::Drop: {
        // The widget and up to 15 fields.
        expectArgs(tokens, 1, 16);
        action.widget = tokens[1];
        action.dropKind = info->drop;
        std::map<std::string, std::string> fields;
        for (size_t i = 2; i < tokens.size(); ++i) {
            // Only the first '=' separates, so password=a=b gives the value a=b. An empty value is
            // allowed, an empty key is not.
            const size_t eq = tokens[i].find('=');
            if (eq == std::string::npos || eq == 0)
                throw std::invalid_argument("drop fields are key=value");
            // When a key is repeated, the last value stands.
            fields[tokens[i].substr(0, eq)] = tokens[i].substr(eq + 1);
        }
        // The record is built while the script is read, so an unknown field or a bad number is
        // reported with its line before any action is returned.
        action.payload = buildDropPayload(info->drop, fields);
        break;
    }
    case Kind::WaitMs:
        expectArgs(tokens, 1, 1);
        action.number = readNumber(tokens[1], 0, 60000, "the wait");
        break;
    case Kind::WaitStyle:
        expectArgs(tokens, 2, 3);
        action.widget = tokens[1];
        action.text = tokens[2];
        // The word, widget and style make three tokens; a fourth is the timeout.
        action.number = tokens.size() > 3 ? readNumber(tokens[3], 0, 60000, "the timeout") : 3000;
        break;
    case Kind::Control: {
        // The line begins with the word, so the search starts at position 4. What follows the
        // blanks is kept exactly as written, quotes included; if nothing follows, the line is
        // refused.
        const size_t start = line.find_first_not_of(" \t", line.find("ctrl") + 4);
        if (start == std::string::npos)
            throw std::invalid_argument("ctrl needs a command line");
        action.text = line.substr(start);
        break;
    }
    case Kind::Dump:
        expectArgs(tokens, 0, 0);
        break;
    }
    return action;
}

} // namespace

// Written by hand beside the table and parseLine(), so the words, argument forms and the 3000 ms
// default have to be changed here as well.
const char* operatorScriptFormat() {
    return R"(  click W | dblclick W | focus W      mouse on a widget; focus as by the keyboard
  select W INDEX                      picks entry INDEX (from 0) of a list
  set-date W YYYY-MM-DD               sets a date picker
  set-time W HH:MM[:SS]               sets a time picker
  drop-camera W key=value...          drops a camera on a display window; keys:
  drop-camera-ex W key=value...       sourceNo address deviceType, and for -ex also
  drop-alarm W key=value...           cmdPort livePort playbackPort userName password;
  drop-alarm-ex W key=value...        alarms: eventTime="YYYY-MM-DD HH:MM:SS" (UTC)
  wait-ms N                           lets the loop run N milliseconds
  wait-style W STYLE [TIMEOUT_MS]     waits (default 3000 ms) until W has STYLE
  ctrl COMMAND-LINE                   a command line for the control endpoint
  dump                                prints every window and widget
W is a full widget name such as Pad1.LayoutD4. Blank lines and lines starting
with '#' are skipped; values may be quoted: key="two words".)";
}

std::vector<OperatorAction> parseOperatorScript(std::istream& in, const std::string& source) {
    // The actions are returned only when every line has parsed; the first bad line throws and the
    // ones before it are dropped.
    std::vector<OperatorAction> actions;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        // Counted before blank and comment lines are skipped, so the number matches the one an
        // editor shows.
        ++number;
        // getline() leaves the '\r' of a CRLF line end, which would otherwise become part of the
        // last argument.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#')
            continue;
        try {
            OperatorAction action = parseLine(line.substr(start));
            action.line = number;
            actions.push_back(std::move(action));
        } catch (const std::invalid_argument& e) {
            // Reads like "session.txt:7: unknown action clik" for a source named session.txt.
            throw OperatorScriptError(source + ":" + std::to_string(number) + ": " + e.what());
        }
    }
    return actions;
}

std::string describeAction(const OperatorAction& action) {
    // The four drop rows share one kind, so the drop kind decides among them: an Alarm drop on
    // Pad1.LayoutD4 gives "drop-alarm Pad1.LayoutD4".
    for (const auto& d : kDirectives)
        if (d.kind == action.kind &&
            (action.kind != OperatorAction::Kind::Drop || d.drop == action.dropKind)) {
            std::string text = d.word;
            if (!action.widget.empty())
                text += " " + action.widget;
            // The command's text is not repeated, only marked as present.
            if (action.kind == OperatorAction::Kind::Control)
                text += " (command)";
            return text;
        }
    // Reached only for a kind that has no row in the table.
    return "?";
}

} // namespace kx::host
