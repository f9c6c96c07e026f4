// Composing and reading link lines with the command codec: a link line is a
// command line whose word is "@" and a name, so the codec writes it with an
// empty prefix and reads it once the '@' is stripped.
#include "net/LinkLine.h"

#include "Switchyard/CmdComposer.h"
#include "Switchyard/CmdParser.h"
#include "net/NetLog.h"

namespace kx::net {

namespace {

template <class... Texts> std::string composeLink(const char* name, const Texts&... texts) {
    CmdComposer composer;
    composer.setPrefix("");
    composer.beginCmd(name);
    (composer.writeStr(std::string_view(texts)), ...);
    composer.endCmd();
    // Appended rather than "@" + std::string(...): gcc 12 at -O3 reports a
    // false -Wrestrict in the inlined insert of that form.
    std::string line = "@";
    line += composer.line();
    return line;
}

} // namespace

std::string composeLinkOpen(const LinkOpen& open) {
    return composeLink("open", open.remoteEndpoint, open.remoteArg1, open.remoteArg2, open.extra);
}

std::string composeLinkOk() { return composeLink("ok"); }

std::string composeLinkError(std::string_view why) { return composeLink("error", why); }

std::string composeLinkWarn(std::string_view text) { return composeLink("warn", text); }

std::string composeLinkPing(int64_t count) { return "@ping " + std::to_string(count); }

std::string composeLinkPong(int64_t count) { return "@pong " + std::to_string(count); }

LinkLine parseLinkLine(std::string_view line) {
    if (!isLinkLine(line))
        throw CmdParseError(commandWordForLog(line) + ": not a link line");
    CmdParser parser(line.substr(1));
    const std::string& word = parser.getCmdWord();
    LinkLine link;
    if (word == "open") {
        link.kind = LinkLine::Kind::Open;
        link.open.remoteEndpoint = parser.getStr();
        link.open.remoteArg1 = parser.getStr();
        link.open.remoteArg2 = parser.getStr();
        link.open.extra = parser.getStr();
    } else if (word == "ok") {
        link.kind = LinkLine::Kind::Ok;
    } else if (word == "error" || word == "warn") {
        link.kind = word == "error" ? LinkLine::Kind::Error : LinkLine::Kind::Warn;
        link.why = parser.getStr();
    } else if (word == "ping" || word == "pong") {
        link.kind = word == "ping" ? LinkLine::Kind::Ping : LinkLine::Kind::Pong;
        link.count = parser.getInt();
    } else {
        throw CmdParseError("@" + escapeForLog(word, 40) + ": unknown link line");
    }
    if (parser.remaining() != 0)
        throw CmdParseError("@" + word + ": " + std::to_string(parser.remaining()) +
                            " tokens too many");
    return link;
}

} // namespace kx::net
