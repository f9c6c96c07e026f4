// Machinery shared by the composing and decoding proxies of command protocols:
// the readers of the argument forms that take more than one token or a check,
// and the wire form of each argument kind (Switchyard/CmdOps.h). Only proxy
// and record sources include this; no interface header does.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "Switchyard/CmdComposer.h"
#include "Switchyard/CmdOps.h"
#include "Switchyard/CmdParser.h"
#include "Switchyard/SwitchyardAssertionException.h"

namespace kx::cmdproxy {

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

// Every token left on the line, as texts, then a null; each is held to the
// name limit like readName. The texts belong to the parser and stay valid
// until it takes its next line.
class TrailingTokens {
public:
    explicit TrailingTokens(CmdParser* parser) {
        for (;;) {
            char flag = 0;
            const char* item = parser->getTokenNull(&flag);
            if (item == nullptr)
                break;
            checkName(parser, "token " + std::to_string(parser->position() - 1), item);
            items_.push_back(item);
        }
        items_.push_back(nullptr);
    }

    int count() const { return static_cast<int>(items_.size()) - 1; }
    const char* const* items() const { return items_.data(); }

private:
    std::vector<const char*> items_;
};

// The records a proxy's decoders read into again and again (ReusedRecord):
// one of each type per proxy, made on first use, since most proxies never
// decode the commands that carry them.
class DecodeScratch {
public:
    template <class Rec> Rec& get() {
        for (const Slot& slot : slots_)
            if (slot.type == &kTypeKey<Rec>)
                return *static_cast<Rec*>(slot.record.get());
        return *static_cast<Rec*>(
            slots_.emplace_back(Slot{&kTypeKey<Rec>, std::make_shared<Rec>()}).record.get());
    }

private:
    template <class Rec> static constexpr char kTypeKey = 0; // its address names Rec
    struct Slot {
        const void* type;
        std::shared_ptr<void> record;
    };
    std::vector<Slot> slots_;
};

// How each argument kind of Switchyard/CmdOps.h goes on the wire and comes
// off it. read takes the kind's tokens off the line into a value that lives
// until the call is made; args turns that value into the operation's
// parameters; write puts the parameters on the wire.
template <class Kind> struct WireCodec;

struct OneTokenCodec {
    // The last argument takes the rest of the line: no end check after it.
    static constexpr bool kTakesRestOfLine = false;
};

template <> struct WireCodec<cmdwire::Text> : OneTokenCodec {
    static const char* read(CmdParser* parser, DecodeScratch&) { return parser->getStr(); }
    static std::tuple<const char*> args(const char* text) { return {text}; }
    static void write(CmdComposer* composer, const char* text) { composer->writeStr(text); }
};

template <> struct WireCodec<cmdwire::Name> : OneTokenCodec {
    static const char* read(CmdParser* parser, DecodeScratch&) { return readName(parser); }
    static std::tuple<const char*> args(const char* name) { return {name}; }
    static void write(CmdComposer* composer, const char* name) { composer->writeStr(name); }
};

// The receiver may write into its texts: it gets copies, not the parser's.
template <> struct WireCodec<cmdwire::OwnText> : OneTokenCodec {
    static std::string read(CmdParser* parser, DecodeScratch&) { return parser->getStr(); }
    static std::tuple<char*> args(std::string& text) { return {text.data()}; }
    static void write(CmdComposer* composer, const char* text) { composer->writeStr(text); }
};

template <> struct WireCodec<cmdwire::Int> : OneTokenCodec {
    static int32_t read(CmdParser* parser, DecodeScratch&) { return parser->getInt(); }
    static std::tuple<int> args(int32_t value) { return {value}; }
    static void write(CmdComposer* composer, int value) { composer->writeInt(value); }
};

template <class Rec> struct WireCodec<cmdwire::Record<Rec>> : OneTokenCodec {
    static Rec read(CmdParser* parser, DecodeScratch&) { return readRecord<Rec>(parser); }
    static std::tuple<const Rec&> args(const Rec& rec) { return {rec}; }
    static void write(CmdComposer* composer, const Rec& rec) { rec.compose(composer); }
};

template <class Rec> struct WireCodec<cmdwire::NamedRecord<Rec>> : WireCodec<cmdwire::Record<Rec>> {
    static Rec read(CmdParser* parser, DecodeScratch&) {
        Rec rec = readRecord<Rec>(parser);
        rec.checkNames(parser);
        return rec;
    }
};

template <class Rec>
struct WireCodec<cmdwire::ReusedRecord<Rec>> : WireCodec<cmdwire::Record<Rec>> {
    static Rec* read(CmdParser* parser, DecodeScratch& scratch) {
        Rec& rec = scratch.get<Rec>();
        rec.parse(parser);
        return &rec;
    }
    static std::tuple<const Rec&> args(const Rec* rec) { return {*rec}; }
};

// A negative count holds no items; it is written as 0 so that the rest of the
// command stays decodable instead of the whole line being refused.
inline void writeCountedTexts(CmdComposer* composer, int count, const char* const* items) {
    count = std::max(count, 0);
    composer->writeInt(count);
    for (int i = 0; i < count; ++i)
        composer->writeStr(items[i]);
}

template <> struct WireCodec<cmdwire::TextList> : OneTokenCodec {
    static ParsedTexts read(CmdParser* parser, DecodeScratch&) { return ParsedTexts(parser); }
    static std::tuple<int, const char* const*> args(const ParsedTexts& list) {
        return {list.count(), list.items()};
    }
    static void write(CmdComposer* composer, int count, const char* const* items) {
        writeCountedTexts(composer, count, items);
    }
};

template <> struct WireCodec<cmdwire::NameList> : WireCodec<cmdwire::TextList> {
    static ParsedTexts read(CmdParser* parser, DecodeScratch&) {
        return ParsedTexts(parser, ParsedTexts::Items::Names);
    }
};

template <> struct WireCodec<cmdwire::TrailingNames> {
    static constexpr bool kTakesRestOfLine = true;
    static TrailingTokens read(CmdParser* parser, DecodeScratch&) { return TrailingTokens(parser); }
    static std::tuple<int, const char* const*> args(const TrailingTokens& list) {
        return {list.count(), list.items()};
    }
    static void write(CmdComposer* composer, int count, const char* const* items) {
        for (int i = 0; i < count; ++i)
            composer->writeStr(items[i]);
    }
};

template <> struct WireCodec<cmdwire::Bytes> : OneTokenCodec {
    static ByteSpan read(CmdParser* parser, DecodeScratch&) { return readBytes(parser); }
    static std::tuple<const char*, int> args(ByteSpan bytes) { return {bytes.data, bytes.length}; }
    // The length goes on the wire as given; the bytes written never exceed
    // it, so a negative length writes none.
    static void write(CmdComposer* composer, const char* data, int length) {
        composer->writeBytes(data, static_cast<size_t>(std::max(length, 0)));
        composer->writeInt(length);
    }
};

} // namespace kx::cmdproxy
