// The commands of the control endpoint as the control port and its client
// know them: how each is written, what it does, and which of its arguments
// name a pad, a pattern or a tour. The port names what a refused command
// did not find from it, and the client's help and completion read it.
#pragma once

#include <span>
#include <string_view>

namespace kx::host {

// What an argument of a command names.
enum class NameKind { None, Pad, Pattern, Tour };

struct ControlCommand {
    const char* name;      // without the prefix, e.g. "AddMonitorInfo"
    const char* arguments; // e.g. "PAD HOST PORT TOKEN ARG2 MONITOR"
    const char* summary;
    NameKind first = NameKind::None;  // what the first argument names
    NameKind second = NameKind::None; // what the second argument names
};

// The prefix of the control endpoint's commands.
inline constexpr std::string_view kControlPrefix = "sd:";

// Every command of the control endpoint, in the order help shows them.
std::span<const ControlCommand> controlCommands();

// The command of a command word, with or without the prefix; null for none.
const ControlCommand* findControlCommand(std::string_view word);

} // namespace kx::host
