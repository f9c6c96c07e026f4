// Names learnt from applied control lines.
#include "control/KnownNames.h"

#include <optional>

#include "Switchyard/CmdComposer.h"
#include "Switchyard/CmdParser.h"
#include "net/NetLog.h"

namespace kx::host {
namespace {

// The command points into the static table; the arguments are copies, so they outlast the parser
// and the line. A missing argument stays empty and looks the same as one given empty.
struct Named {
    const ControlCommand* command = nullptr;
    std::string first;
    std::string second;
};

// The command and its first two arguments as texts; nullopt for a line that
// does not parse or is not a control command.
std::optional<Named> readNamed(std::string_view line) {
    try {
        CmdParser parser(line);
        Named named;
        named.command = findControlCommand(parser.getCmdWord());
        if (named.command == nullptr)
            return std::nullopt;
        if (const char* first = parser.getTokenNull())
            named.first = first;
        if (const char* second = parser.getTokenNull())
            named.second = second;
        return named;
    } catch (const CmdParseError&) {
        return std::nullopt;
    }
}

std::string quoted(const std::string& name) { return '"' + net::escapeForLog(name, 80) + '"'; }

constexpr std::pair<NameKind, std::string_view> kKindWords[] = {
    {NameKind::Pad, "pad"}, {NameKind::Pattern, "pattern"}, {NameKind::Tour, "tour"}};

} // namespace

// Meant for applied lines only: submitTo calls it after a successful delivery. The sets make a
// repeated line harmless.
void KnownNames::learn(std::string_view line) {
    const std::optional<Named> named = readNamed(line);
    if (!named)
        return;
    const std::string_view word = named->command->name;
    if (word == "AddScreenDeckWindow")
        pads_.insert(named->first);
    else if (word == "AddPattern")
        patterns_[named->first].insert(named->second);
    else if (word == "AddTour")
        tours_[named->first].insert(named->second);
}

std::vector<std::string> KnownNames::names(NameKind kind) const {
    if (kind == NameKind::Pad)
        return {pads_.begin(), pads_.end()};
    if (kind != NameKind::Pattern && kind != NameKind::Tour)
        return {};
    // A set merges the pads' names and sorts them: A and B on one pad with B and C on another give
    // A, B, C.
    std::set<std::string> found;
    for (const auto& [pad, names] : kind == NameKind::Pattern ? patterns_ : tours_)
        found.insert(names.begin(), names.end());
    return {found.begin(), found.end()};
}

// Only ever adds to the endpoint's error, and names at most one missing thing.
std::string KnownNames::explain(std::string_view line, const std::string& error) const {
    const std::optional<Named> named = readNamed(line);
    if (!named)
        return error;
    const ControlCommand& command = *named->command;
    // The pad is checked first, since an unknown pad has no patterns or tours either and would
    // otherwise be reported as a missing pattern or tour.
    if (command.first == NameKind::Pad && !pads_.contains(named->first))
        return error + ": no pad " + quoted(named->first);
    // Uses find because operator[] would insert an entry for the pad, which a const method cannot
    // do.
    const auto missing = [&](const std::map<std::string, std::set<std::string>>& known) {
        const auto found = known.find(named->first);
        return found == known.end() || !found->second.contains(named->second);
    };
    // With pad "P" known but not its pattern "X", the error gains: no pattern "X" on pad "P".
    if (command.second == NameKind::Pattern && missing(patterns_))
        return error + ": no pattern " + quoted(named->second) + " on pad " + quoted(named->first);
    if (command.second == NameKind::Tour && missing(tours_))
        return error + ": no tour " + quoted(named->second) + " on pad " + quoted(named->first);
    return error;
}

std::string composeNameLine(NameKind kind, std::string_view name) {
    CmdComposer composer;
    composer.setPrefix("");
    composer.beginCmd("name");
    // A kind outside the table writes no word, and parseNameLine would then take the name for the
    // kind; the port passes only the three listed.
    for (const auto& [known, word] : kKindWords)
        if (known == kind)
            composer.writeStr(word);
    composer.writeStr(name);
    composer.endCmd();
    // The '@' is put in front of the composed command, and parseNameLine takes it off again before
    // parsing.
    std::string line = "@";
    line += composer.line();
    return line;
}

std::optional<std::pair<NameKind, std::string>> parseNameLine(std::string_view line) {
    if (!line.starts_with("@name "))
        return std::nullopt;
    try {
        CmdParser parser(line.substr(1));
        const std::string_view word = parser.getStr();
        // The name is read only once the kind is recognised. An unknown kind and a parse error
        // both end in nullopt below.
        for (const auto& [kind, known] : kKindWords)
            if (known == word)
                return std::pair{kind, std::string(parser.getStr())};
    } catch (const CmdParseError&) {
    }
    return std::nullopt;
}

} // namespace kx::host
