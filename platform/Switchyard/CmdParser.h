// Reads one command line of the wire format (see CmdComposer). The whole line
// is checked when it is given to the parser, so a malformed line is rejected
// before any of it is applied; each getter then checks that the next token has
// the kind the decoder asks for. Every failure throws CmdParseError naming the
// command word and the token.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

class CmdParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CmdParser {
public:
    // Longest line accepted, without its line feed.
    static constexpr size_t kMaxLineLength = 1u << 20;

    CmdParser() = default;
    // Same as parse(line).
    explicit CmdParser(std::string_view line);
    CmdParser(const CmdParser&) = delete;
    CmdParser& operator=(const CmdParser&) = delete;

    // Takes a new line (without the line feed; a trailing CR is ignored) and
    // checks every token. Throws CmdParseError for a malformed line; the parser
    // then holds no command. Buffers are reused between lines.
    void parse(std::string_view line);

    // The whole command word, prefix included.
    const std::string& getCmdWord() const { return cmdWord_; }
    // The command word without the prefix when it begins with it, else the whole word.
    const char* getLastCmd(const char* prefix) const;

    // Next token as a text; valid until the next parse. The common case, a
    // token of the kind asked for, is inline: decoders call these per token.
    const char* getStr() {
        if (next_ < count_ && tokens_[next_].kind == Kind::Text)
            return values_.data() + tokens_[next_++].offset;
        return values_.data() + take(Kind::Text, "a text").offset;
    }
    // getStr with the length, which the parser knows: callers that copy the
    // text need not measure it again.
    std::string_view getText() {
        const Token& token = next_ < count_ && tokens_[next_].kind == Kind::Text
                                 ? tokens_[next_++]
                                 : take(Kind::Text, "a text");
        return {values_.data() + token.offset, token.size};
    }
    // Next token as a 32-bit signed integer.
    int32_t getInt() {
        if (next_ < count_ && tokens_[next_].kind == Kind::Integer &&
            tokens_[next_].number >= INT32_MIN && tokens_[next_].number <= INT32_MAX)
            return static_cast<int32_t>(tokens_[next_++].number);
        return getIntChecked();
    }
    // Next token as a 32-bit unsigned integer.
    uint32_t getUInt() {
        if (next_ < count_ && tokens_[next_].kind == Kind::Integer && tokens_[next_].number >= 0 &&
            tokens_[next_].number <= UINT32_MAX)
            return static_cast<uint32_t>(tokens_[next_++].number);
        return getUIntChecked();
    }
    // Next token as a byte string; *size receives its length. The bytes stay
    // valid until the next parse.
    const char* getBytes(size_t* size);
    // Next token of any kind as a text (a text decoded, an integer as its
    // digits, bytes as '#' and their hex digits), or null at the end of the
    // line. When flag is given it receives the kind: '"' text, '0' integer,
    // '#' bytes, NUL at the end.
    const char* getTokenNull(char* flag = nullptr);

    // Tokens not read yet.
    size_t remaining() const { return count_ - next_; }
    // Index of the next token (0 = first argument after the command word).
    size_t position() const { return next_; }

    // Reads an integer token without padding, sign only '-', range checked.
    // Shared by every decoder of integers on the wire. Returns false when the
    // text is not such an integer within [min, max].
    static bool readInteger(std::string_view text, int64_t min, int64_t max, int64_t* value);

private:
    enum class Kind : char { Text = '"', Integer = '0', Bytes = '#' };
    struct Token {
        Kind kind;
        uint32_t offset; // into values_: the decoded value, NUL-terminated
        uint32_t size;   // decoded length, without the NUL
        int64_t number;  // the value of an integer token
        // Where the token starts in the line (1-based), for messages. Values
        // are decoded where their tokens stand, a text's after its quote.
        size_t column() const { return offset + (kind == Kind::Text ? 0 : 1); }
    };

    int32_t getIntChecked();
    uint32_t getUIntChecked();
    void parseLine(std::string_view line);
    void clear();
    const Token& take(Kind wanted, const char* what);
    [[noreturn]] void fail(const std::string& why) const;

    std::string cmdWord_;
    // The line's tokens are the first count_ of tokens_, which only grows.
    std::vector<Token> tokens_;
    size_t count_ = 0;
    // A copy of the line, with a NUL and internal::kScanPadding bytes after
    // it, in which the tokens are decoded in place: every value is at most as
    // long as what it is read from, so each ends, NUL-terminated, before the
    // next token begins. Sized once per line; it never moves while one is read.
    std::string values_;
    // Hex spellings of byte tokens that getTokenNull handed out, each where
    // the token stood in the line (a spelling is as long as the token was),
    // so earlier ones stay where they are while later ones are added.
    std::string spelled_;
    size_t lineSize_ = 0;
    size_t next_ = 0;
};

} // namespace kx
