// The link lines that open a pin connection before any command flows:
//   @open "<remoteEndpoint>" "<remoteArg1>" "<remoteArg2>" "<extra>"
//   @ok
//   @error "<why>"
//   @warn "<text>"   (the control port's note ahead of a command's answer)
//   @ping <n>, @pong <n>  (either side of a link, at any time after @ok)
// Their tokens are those of command lines; only the leading '@' sets them apart.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kx::net {

struct LinkOpen {
    std::string remoteEndpoint;
    std::string remoteArg1; // may hold a token: never logged
    std::string remoteArg2;
    std::string extra;
};

struct LinkLine {
    enum class Kind { Open, Ok, Error, Warn, Ping, Pong };
    Kind kind = Kind::Ok;
    LinkOpen open;     // for Open
    std::string why;   // for Error and Warn
    int64_t count = 0; // for Ping and Pong
};

// Link lines begin with '@'; command words never do.
inline bool isLinkLine(std::string_view line) { return !line.empty() && line.front() == '@'; }

std::string composeLinkOpen(const LinkOpen& open);
std::string composeLinkOk();
std::string composeLinkError(std::string_view why);
std::string composeLinkWarn(std::string_view text);
std::string composeLinkPing(int64_t count);
std::string composeLinkPong(int64_t count);

// Throws CmdParseError for a line that is not one of these, has tokens of
// the wrong kind, or too few or too many of them.
LinkLine parseLinkLine(std::string_view line);

} // namespace kx::net
