// The pads, patterns and tours the control endpoint was given, learnt from
// the command lines it applied: what the control client completes, and what
// a refused command is told it did not find.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "control/ControlCommands.h"

namespace kx::host {

class KnownNames {
public:
    // A line the endpoint applied; lines that name nothing new change nothing.
    void learn(std::string_view line);

    // The names of that kind, sorted: every pad, or the patterns or tours of
    // every pad (each once).
    std::vector<std::string> names(NameKind kind) const;

    // The endpoint's error for a refused line, with what the line names and
    // was never given added, e.g. `<error>: no pad "X"`; else error as it is.
    std::string explain(std::string_view line, const std::string& error) const;

private:
    std::set<std::string> pads_;
    std::map<std::string, std::set<std::string>> patterns_; // pad -> its patterns
    std::map<std::string, std::set<std::string>> tours_;    // pad -> its tours
};

// The control port answers the line "@names" with one name line per name,
// `@name "pad"|"pattern"|"tour" "<name>"`, then @ok.
inline constexpr std::string_view kNamesRequest = "@names";
std::string composeNameLine(NameKind kind, std::string_view name);
// Nullopt for a line that is not a name line.
std::optional<std::pair<NameKind, std::string>> parseNameLine(std::string_view line);

} // namespace kx::host
