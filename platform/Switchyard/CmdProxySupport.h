// Machinery shared by the composing and decoding proxies of command protocols:
// composing one command from its arguments, reading the argument forms that
// take more than one token, and dispatching a decoded command through a
// proxy's table. Only proxy sources include this; no interface header does.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Switchyard/CmdComposer.h"
#include "Switchyard/CmdParser.h"
#include "Switchyard/CmdTable.h"
#include "Switchyard/ISwitchyard.h"
#include "Switchyard/SwitchyardAssertionException.h"

namespace kx::cmdproxy {

// A list of texts in a platform operation: on the wire its count, then the items.
struct CountedTexts {
    int count;
    const char* const* items; // read only up to count
};

// A byte payload: on the wire one bytes token, then the length integer.
struct ByteSpan {
    const char* data; // holds at least length bytes when length > 0
    int length;
};

// The callerLine defaults take the line of the call (__builtin_LINE, which
// gcc and clang both have; not every clang has std::source_location).

// A proxy's copy of its command prefix. A null prefix is a broken rule of the
// factory's use (callers substitute their default first).
inline std::string copyPrefix(const char* prefix, const char* sourceFile,
                              int callerLine = __builtin_LINE()) {
    if (prefix == nullptr)
        throw CmdProtocolAssertionException("prefix && \"No prefix\"", sourceFile, callerLine);
    return prefix;
}

// One writer per argument form; sendCommand picks them by overload.
inline void writeArg(CmdComposer* composer, const char* text) { composer->writeStr(text); }
inline void writeArg(CmdComposer* composer, int32_t value) { composer->writeInt(value); }

// Records write themselves, field by field, in their own order.
template <class Rec>
requires requires(const Rec& rec, CmdComposer* composer) { rec.compose(composer); }
void writeArg(CmdComposer* composer, const Rec& rec) { rec.compose(composer); }

// A negative count holds no items; it is written as 0 so that the rest of the
// command stays decodable instead of the whole line being refused.
inline void writeArg(CmdComposer* composer, CountedTexts list) {
    const int count = std::max(list.count, 0);
    composer->writeInt(count);
    for (int i = 0; i < count; ++i)
        composer->writeStr(list.items[i]);
}

// The length goes on the wire as given; the bytes written never exceed it, so
// a negative length writes none.
inline void writeArg(CmdComposer* composer, ByteSpan bytes) {
    composer->writeBytes(bytes.data, static_cast<size_t>(std::max(bytes.length, 0)));
    composer->writeInt(bytes.length);
}

// Composes one command, <prefix><name> and the arguments in order, and hands it
// to the shell. The composer is the shell's and is not kept.
template <class... Args>
void sendCommand(ISwitchyard* shell, const std::string& prefix, const char* name,
                 const Args&... args) {
    CmdComposer* composer = shell->getComposer();
    composer->setPrefix(prefix.c_str());
    composer->beginCmd(name);
    (writeArg(composer, args), ...);
    composer->endCmd();
    shell->sendCmd(composer);
}

// The longest name of anything a receiver stores under it: pads, monitors,
// channels, patterns, tours, pattern sets, settings. Every widget, endpoint
// and pin of a pad is named after the pad, so one long name would be stored
// many times over; it is refused before anything is.
inline constexpr size_t kMaxNameLength = 256;

// Throws CmdParseError, naming the command and `what` (a token, a record
// field), when a name is longer than kMaxNameLength.
inline void checkName(CmdParser* parser, const std::string& what, std::string_view name) {
    if (name.size() <= kMaxNameLength)
        return;
    throw CmdParseError(parser->getCmdWord() + ": " + what + ": a name of " +
                        std::to_string(name.size()) + " bytes, over the limit of " +
                        std::to_string(kMaxNameLength));
}

// Next token as a text that names something (see kMaxNameLength).
inline const char* readName(CmdParser* parser) {
    const std::string_view name = parser->getText();
    // The label is built only for the message: names are read on every command.
    if (name.size() > kMaxNameLength)
        checkName(parser, "token " + std::to_string(parser->position() - 1), name);
    return name.data();
}

// Reads the count of a list whose items take one token each. The count is
// checked against the tokens left before anyone allocates for it: a negative
// count or one larger than the rest of the line throws CmdParseError.
inline int readCount(CmdParser* parser) {
    const int32_t count = parser->getInt();
    if (count < 0 || static_cast<size_t>(count) > parser->remaining())
        throw CmdParseError(parser->getCmdWord() + ": token " +
                            std::to_string(parser->position() - 1) + ": list count " +
                            std::to_string(count) + " but " + std::to_string(parser->remaining()) +
                            " tokens left");
    return count;
}

// A counted list of texts as it came off the wire. The texts belong to the
// parser and stay valid until it takes its next line.
class ParsedTexts {
public:
    enum class Items { Texts, Names };

    // Names: every item is checked like readName.
    explicit ParsedTexts(CmdParser* parser, Items kind = Items::Texts) {
        const int count = readCount(parser);
        items_.reserve(static_cast<size_t>(count) + 1);
        for (int i = 0; i < count; ++i)
            items_.push_back(kind == Items::Names ? readName(parser) : parser->getStr());
        items_.push_back(nullptr);
    }

    int count() const { return static_cast<int>(items_.size()) - 1; }
    // The count texts, then a null.
    const char* const* items() const { return items_.data(); }

private:
    std::vector<const char*> items_;
};

// Reads a byte payload. The length handed on is the sender's, but never more
// than the bytes the token holds and never negative: a receiver trusts it to
// read that many bytes.
inline ByteSpan readBytes(CmdParser* parser) {
    size_t size = 0;
    const char* data = parser->getBytes(&size);
    const int32_t claimed = parser->getInt();
    const size_t length = std::min(static_cast<size_t>(std::max(claimed, 0)), size);
    return {data, static_cast<int>(length)};
}

// The end of a command's arguments: a token left over means the sender meant
// something this decoder does not know, so the command is refused
// (CmdParseError) rather than applied in part. Decoders whose last argument is
// the rest of the line read it all instead.
inline void requireEnd(CmdParser* parser) {
    if (parser->remaining() == 0)
        return;
    throw CmdParseError(parser->getCmdWord() + ": token " + std::to_string(parser->position()) +
                        ": " + std::to_string(parser->remaining()) +
                        (parser->remaining() == 1 ? " token" : " tokens") +
                        " after the last argument");
}

// Reads a record: default-constructed, then filled by its own parse.
template <class Rec> Rec readRecord(CmdParser* parser) {
    Rec rec;
    rec.parse(parser);
    return rec;
}

// Hands the command to the proxy's routine for its bare name. Returns false for
// a name not in the table (the command is not for this protocol). A known
// command with no delegate to apply it to is a broken rule of the proxy's
// use: CmdProtocolAssertionException naming sourceFile and the caller's line.
template <class Proxy, class Delegate>
bool dispatchCmd(Proxy& proxy, const CmdTable<Proxy>& table, CmdParser* parser,
                 const std::string& prefix, const Delegate* delegate, const char* sourceFile,
                 int callerLine = __builtin_LINE()) {
    // getLastCmd(prefix), without measuring the prefix and the word again.
    std::string_view name = parser->getCmdWord();
    if (name.starts_with(prefix))
        name.remove_prefix(prefix.size());
    const auto entry = table.find(name);
    if (entry == table.end())
        return false;
    if (delegate == nullptr)
        throw CmdProtocolAssertionException("delegate && \"No delegate\"", sourceFile, callerLine);
    (proxy.*(entry->second))(parser);
    return true;
}

} // namespace kx::cmdproxy
