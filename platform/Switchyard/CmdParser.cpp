// Reads command lines of the wire format in one pass: the command word is
// split off, every token is checked and decoded into one arena, and the
// getters only hand out what the pass has already found to be sound.
#include "Switchyard/CmdParser.h"

#include <array>
#include <cstring>
#include <limits>

#include "Basekit/Hex.h"
#include "Switchyard/internal/WireChars.h"

namespace kx {

namespace {

constexpr int64_t kWireIntegerMin = std::numeric_limits<int32_t>::min();
constexpr int64_t kWireIntegerMax = std::numeric_limits<uint32_t>::max();
constexpr size_t kMessageExcerpt = 40;

// A hex digit's value shifted into the high or the low half of a byte, with
// kNotHex for anything else, so that a pair is checked with one test.
constexpr uint16_t kNotHex = 0x100;
constexpr std::array<uint16_t, 256> makeHexHalfTable(int shift) {
    std::array<uint16_t, 256> half{};
    for (int c = 0; c < 256; ++c)
        half[c] = hex::kValues[c] < 0 ? kNotHex : static_cast<uint16_t>(hex::kValues[c] << shift);
    return half;
}
constexpr std::array<uint16_t, 256> kHexHigh = makeHexHalfTable(4);
constexpr std::array<uint16_t, 256> kHexLow = makeHexHalfTable(0);

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Input quoted in a message, written as a text is on the wire: bytes outside
// printable ASCII are escaped so that the message stays one line, and long
// input is cut.
std::string excerpt(std::string_view text) {
    std::string out = "'";
    for (size_t i = 0; i < text.size() && i < kMessageExcerpt; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\\') {
            out += "\\\\";
        } else if (c >= 0x20 && c <= 0x7E) {
            out.push_back(static_cast<char>(c));
        } else {
            hex::appendEscape(out, c);
        }
    }
    out.push_back('\'');
    if (text.size() > kMessageExcerpt)
        out += "...";
    return out;
}

const char* kindName(char kind) {
    switch (kind) {
    case '"':
        return "a text";
    case '#':
        return "a byte string";
    default:
        return "an integer";
    }
}

// A fault found while decoding one token: where, and what was wrong.
struct Fault {
    const char* at = nullptr;
    std::string why;
};

const char* tokenEnd(const char* p, const char* end) {
    while (p != end && !isBlank(*p))
        ++p;
    return p;
}

// Decodes the text that opens at p into out. Returns the position after the
// closing quote, or null with the fault.
const char* decodeText(const char* p, const char* end, char*& out, Fault& fault) {
    const char* const open = p++;
    for (;;) {
        // The decoded value is never longer than what it was read from, so
        // the copy cannot pass the end of the arena.
        p = internal::copyPlainText(p, end, out);
        if (p == end) {
            fault = {open, "unterminated text"};
            return nullptr;
        }
        if (*p == '"')
            return p + 1;
        if (*p != '\\') {
            fault = {p, "raw byte " + excerpt({p, 1}) + " in a text"};
            return nullptr;
        }
        const char* const escape = p;
        if (end - p >= 2 && (p[1] == '\\' || p[1] == '"')) {
            *out++ = p[1];
            p += 2;
            continue;
        }
        if (end - p >= 4 && p[1] == 'x') {
            const int high = hex::kValues[static_cast<unsigned char>(p[2])];
            const int low = hex::kValues[static_cast<unsigned char>(p[3])];
            if (high >= 0 && low >= 0) {
                // Texts are NUL-terminated where they go: a NUL would cut them.
                if (high == 0 && low == 0) {
                    fault = {escape, "\\x00 in a text (a text cannot hold NUL)"};
                    return nullptr;
                }
                *out++ = static_cast<char>(high << 4 | low);
                p += 4;
                continue;
            }
        }
        const size_t wanted = end - escape >= 2 && escape[1] == 'x' ? 4 : 2;
        const size_t shown = std::min(static_cast<size_t>(end - escape), wanted);
        fault = {escape, "bad escape " + excerpt({escape, shown}) +
                             " in a text (only \\\\, \\\" and \\xHH are allowed)"};
        return nullptr;
    }
}

// Decodes the byte string that opens at p into out. Returns the position after
// its last hex digit, or null with the fault.
const char* decodeBytes(const char* p, const char* end, char*& out, Fault& fault) {
    const char* const open = p++;
    for (; p != end && !isBlank(*p); p += 2) {
        if (p + 1 == end || isBlank(p[1])) {
            fault = {open, "byte string with an odd number of hex digits"};
            return nullptr;
        }
        const unsigned byte =
            kHexHigh[static_cast<unsigned char>(p[0])] | kHexLow[static_cast<unsigned char>(p[1])];
        if (byte & kNotHex) {
            fault = {p, "bad hex digits " + excerpt({p, 2}) + " in a byte string"};
            return nullptr;
        }
        *out++ = static_cast<char>(byte);
    }
    return p;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The common integers on the wire, zero and up to nine digits without a
// sign, read and copied to out in the same pass; returns the position after
// them, or null when the token is not one of those (nothing is taken then).
const char* readShortInteger(const char* p, const char* end, char*& out, int64_t* value) {
    if (*p == '0') {
        if (p + 1 != end && !isBlank(p[1]))
            return nullptr;
        *out++ = '0';
        *value = 0;
        return p + 1;
    }
    const char* const stop = end - p > 9 ? p + 9 : end;
    int64_t result = 0;
    const char* q = p;
    // Copied as read; what lands past out is left over unless it is taken.
    char* copy = out;
    for (; q != stop && isDigit(*q); ++q) {
        result = result * 10 + (*q - '0');
        *copy++ = *q;
    }
    if (q == p || (q != end && !isBlank(*q)))
        return nullptr;
    out = copy;
    *value = result;
    return q;
}

} // namespace

CmdParser::CmdParser(std::string_view line) { parse(line); }

bool CmdParser::readInteger(std::string_view text, int64_t min, int64_t max, int64_t* value) {
    const bool negative = !text.empty() && text.front() == '-';
    const std::string_view digits = negative ? text.substr(1) : text;
    // "0" is the only spelling of zero: no "-0", no leading zeros.
    if (digits.empty() || (digits.front() == '0' && (digits.size() > 1 || negative)))
        return false;
    uint64_t magnitude = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
        const auto digit = static_cast<uint64_t>(c - '0');
        if (magnitude > (std::numeric_limits<uint64_t>::max() - digit) / 10)
            return false;
        magnitude = magnitude * 10 + digit;
    }
    constexpr auto kInt64Max = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    int64_t result;
    if (negative) {
        if (magnitude > kInt64Max + 1)
            return false;
        result = magnitude == kInt64Max + 1 ? std::numeric_limits<int64_t>::min()
                                            : -static_cast<int64_t>(magnitude);
    } else {
        if (magnitude > kInt64Max)
            return false;
        result = static_cast<int64_t>(magnitude);
    }
    if (result < min || result > max)
        return false;
    *value = result;
    return true;
}

void CmdParser::parse(std::string_view line) {
    clear();
    try {
        parseLine(line);
    } catch (const CmdParseError&) {
        clear();
        throw;
    }
}

void CmdParser::clear() {
    cmdWord_.clear();
    tokens_.clear();
    lineSize_ = 0;
    next_ = 0;
}

void CmdParser::parseLine(std::string_view line) {
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    const char* p = line.data();
    const char* const end = p + line.size();
    // Checked before anything is read or copied: an over-long line costs
    // nothing but the excerpt of its first word for the message.
    if (line.size() > kMaxLineLength) {
        const std::string_view head = line.substr(0, kMessageExcerpt + 1);
        throw CmdParseError(excerpt(head.substr(0, head.find_first_of(" \t"))) + ": line of " +
                            std::to_string(line.size()) + " bytes is over the limit of " +
                            std::to_string(kMaxLineLength));
    }
    lineSize_ = line.size();
    while (p != end && isBlank(*p))
        ++p;
    if (p == end)
        throw CmdParseError("empty command line");

    // One pass over the word; the token up to the next blank is only looked
    // for to quote it when the word is refused.
    const char* const wordEnd = internal::skipCommandWord(p, end);
    const char* const bad = wordEnd != end && !isBlank(*wordEnd) ? wordEnd : nullptr;
    const std::string_view word(p, static_cast<size_t>(tokenEnd(wordEnd, end) - p));
    if (word.front() == '@')
        throw CmdParseError(excerpt(word) + ": a command word cannot begin with '@'");
    if (bad != nullptr)
        throw CmdParseError(excerpt(word) + ": byte " + excerpt({bad, 1}) + " at column " +
                            std::to_string(bad - line.data() + 1) +
                            " is not allowed in a command word");
    cmdWord_.clear();
    cmdWord_.append(word);
    p = wordEnd;

    // What the tokens decode to (plus one NUL each) is never longer than the
    // line, so the arena is sized once and does not move while it is filled.
    if (values_.size() < line.size())
        values_.resize(line.size());
    char* const arena = values_.data();
    char* out = arena;
    Fault fault;
    for (;;) {
        while (p != end && isBlank(*p))
            ++p;
        if (p == end)
            break;
        const char* const start = p;
        char* const value = out;
        Kind kind;
        int64_t number = 0;
        if (*p == '"') {
            kind = Kind::Text;
            p = decodeText(p, end, out, fault);
        } else if (*p == '#') {
            kind = Kind::Bytes;
            p = decodeBytes(p, end, out, fault);
        } else if (*p == '-' || isDigit(*p)) {
            kind = Kind::Integer;
            p = isDigit(*p) ? readShortInteger(p, end, out, &number) : nullptr;
            if (p == nullptr) {
                // A sign, ten digits, or no integer at all: the full reader decides.
                p = tokenEnd(start, end);
                const std::string_view digits(start, static_cast<size_t>(p - start));
                if (!readInteger(digits, kWireIntegerMin, kWireIntegerMax, &number)) {
                    // The token itself is not quoted: a secret sent unquoted by
                    // mistake must not reach a log line through this message.
                    fault = {start, "not an integer in [" + std::to_string(kWireIntegerMin) + ", " +
                                        std::to_string(kWireIntegerMax) + "]"};
                    p = nullptr;
                } else {
                    std::memcpy(out, start, digits.size());
                    out += digits.size();
                }
            }
        } else {
            fault = {p, "a token cannot begin with " + excerpt({p, 1})};
            p = nullptr;
        }
        if (p != nullptr && p != end && !isBlank(*p)) {
            fault = {p, "no blank after the token, found " + excerpt({p, 1})};
            p = nullptr;
        }
        if (p == nullptr)
            fail(tokenLabel(tokens_.size(), static_cast<size_t>(fault.at - line.data()) + 1) +
                 ": " + fault.why);
        *out++ = '\0';
        tokens_.push_back({kind, static_cast<uint32_t>(value - arena),
                           static_cast<uint32_t>(out - value - 1),
                           static_cast<uint32_t>(start - line.data() + 1), number});
    }
}

const char* CmdParser::getLastCmd(const char* prefix) const {
    if (prefix != nullptr && cmdWord_.starts_with(prefix))
        return cmdWord_.c_str() + std::strlen(prefix);
    return cmdWord_.c_str();
}

int32_t CmdParser::getIntChecked() {
    const Token& token = take(Kind::Integer, "an integer");
    if (token.number < std::numeric_limits<int32_t>::min() ||
        token.number > std::numeric_limits<int32_t>::max())
        fail(tokenLabel(next_ - 1, token.column) + ": integer " + std::to_string(token.number) +
             " out of range for a 32-bit signed integer");
    return static_cast<int32_t>(token.number);
}

uint32_t CmdParser::getUIntChecked() {
    const Token& token = take(Kind::Integer, "an integer");
    if (token.number < 0)
        fail(tokenLabel(next_ - 1, token.column) + ": integer " + std::to_string(token.number) +
             " out of range for a 32-bit unsigned integer");
    return static_cast<uint32_t>(token.number);
}

const char* CmdParser::getBytes(size_t* size) {
    const Token& token = take(Kind::Bytes, "a byte string");
    *size = token.size;
    return values_.data() + token.offset;
}

const char* CmdParser::getTokenNull(char* flag) {
    if (next_ == tokens_.size()) {
        if (flag != nullptr)
            *flag = '\0';
        return nullptr;
    }
    const Token& token = tokens_[next_++];
    if (flag != nullptr)
        *flag = static_cast<char>(token.kind);
    const char* value = values_.data() + token.offset;
    if (token.kind != Kind::Bytes)
        return value;
    // Sized on the first spelling of a line, so it does not move afterwards;
    // one byte over the line for the NUL of a token that ends it.
    if (spelled_.size() < lineSize_ + 1)
        spelled_.resize(lineSize_ + 1);
    char* const hex = spelled_.data() + token.column - 1;
    hex[0] = '#';
    for (size_t i = 0; i < token.size; ++i) {
        const auto c = static_cast<unsigned char>(value[i]);
        std::memcpy(&hex[1 + 2 * i], hex::kPairs[c].data(), 2);
    }
    hex[1 + 2 * size_t{token.size}] = '\0';
    return hex;
}

const CmdParser::Token& CmdParser::take(Kind wanted, const char* what) {
    if (next_ == tokens_.size())
        fail("token " + std::to_string(next_) + ": expected " + what +
             ", found the end of the line");
    const Token& token = tokens_[next_];
    if (token.kind != wanted)
        fail(tokenLabel(next_, token.column) + ": expected " + what + ", found " +
             kindName(static_cast<char>(token.kind)));
    ++next_;
    return token;
}

std::string CmdParser::tokenLabel(size_t index, size_t column) const {
    return "token " + std::to_string(index) + " (column " + std::to_string(column) + ")";
}

void CmdParser::fail(const std::string& why) const { throw CmdParseError(cmdWord_ + ": " + why); }

} // namespace kx
