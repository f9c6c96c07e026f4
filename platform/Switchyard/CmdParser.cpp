// Reads command lines of the wire format in one pass: the line is copied into
// the parser's arena, the command word is split off, and every token is
// checked and decoded in place there; the getters only hand out what the pass
// has already found to be sound.
#include "Switchyard/CmdParser.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>

#include "Basekit/AsciiWords.h"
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

bool isDigit(char c) { return c >= '0' && c <= '9'; }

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

// What is wrong with a token. The tokenizer decides it; the message, which
// only a refused line needs, is written out of its way (describe).
enum class TokenFault : char {
    UnterminatedText,
    RawByteInText,
    NulInText,
    BadEscape,
    OddHexDigits,
    BadHexDigits,
    NotAnInteger,
    BadStart,
    NoBlankAfter,
};

// The message for a fault at offset in the line as it was given.
[[gnu::cold]] std::string describe(TokenFault fault, std::string_view line, size_t offset) {
    const std::string_view at = line.substr(offset);
    switch (fault) {
    case TokenFault::UnterminatedText:
        return "unterminated text";
    case TokenFault::RawByteInText:
        return "raw byte " + excerpt(at.substr(0, 1)) + " in a text";
    case TokenFault::NulInText:
        return "\\x00 in a text (a text cannot hold NUL)";
    case TokenFault::BadEscape: {
        // As much of the escape as it claims to be, where the line has it.
        const size_t wanted = at.size() >= 2 && at[1] == 'x' ? 4 : 2;
        return "bad escape " + excerpt(at.substr(0, wanted)) +
               " in a text (only \\\\, \\\" and \\xHH are allowed)";
    }
    case TokenFault::OddHexDigits:
        return "byte string with an odd number of hex digits";
    case TokenFault::BadHexDigits:
        return "bad hex digits " + excerpt(at.substr(0, 2)) + " in a byte string";
    case TokenFault::NotAnInteger:
        // The token itself is not quoted: a secret sent unquoted by mistake
        // must not reach a log line through this message.
        return "not an integer in [" + std::to_string(kWireIntegerMin) + ", " +
               std::to_string(kWireIntegerMax) + "]";
    case TokenFault::BadStart:
        return "a token cannot begin with " + excerpt(at.substr(0, 1));
    case TokenFault::NoBlankAfter:
        break;
    }
    return "no blank after the token, found " + excerpt(at.substr(0, 1));
}

std::string tokenLabel(size_t index, size_t column) {
    return "token " + std::to_string(index) + " (column " + std::to_string(column) + ")";
}

[[noreturn]] void failFor(const std::string& cmdWord, const std::string& why) {
    throw CmdParseError(cmdWord + ": " + why);
}

[[noreturn, gnu::cold, gnu::noinline]] void failToken(const std::string& cmdWord, TokenFault fault,
                                                      std::string_view line, size_t index,
                                                      size_t offset) {
    failFor(cmdWord, tokenLabel(index, offset + 1) + ": " + describe(fault, line, offset));
}

// The messages for a line refused before its tokens are read.
[[noreturn, gnu::cold, gnu::noinline]] void failLineLength(std::string_view line) {
    // An over-long line costs nothing but the excerpt of its first word.
    const std::string_view head = line.substr(0, kMessageExcerpt + 1);
    throw CmdParseError(excerpt(head.substr(0, head.find_first_of(" \t"))) + ": line of " +
                        std::to_string(line.size()) + " bytes is over the limit of " +
                        std::to_string(CmdParser::kMaxLineLength));
}

[[noreturn, gnu::cold, gnu::noinline]] void failCommandWord(std::string_view line, size_t start,
                                                            size_t stop) {
    // The word is quoted up to the next blank, past a byte that cut it short.
    const size_t blank = line.find_first_of(" \t", stop);
    const std::string_view word = line.substr(start, blank - start);
    if (word.front() == '@')
        throw CmdParseError(excerpt(word) + ": a command word cannot begin with '@'");
    throw CmdParseError(excerpt(word) + ": byte " + excerpt(line.substr(stop, 1)) + " at column " +
                        std::to_string(stop + 1) + " is not allowed in a command word");
}

// Where the next token may begin after one that stops at q: past the blank
// that must follow it, or at the end. Null when neither follows.
char* resumeAfter(char* q, const char* end) {
    if (*q == ' ' || *q == '\t')
        return q + 1;
    return q == end ? q : nullptr;
}

// The rest of a text from p, its first byte that is not plain, decoded in
// place: out is where its value has got to. Returns the closing quote, or
// null with the fault and where it is.
char* finishText(char* open, char* p, const char* end, char*& out, TokenFault& fault, char*& at) {
    // The buffer holds a NUL at end and padding after it, so the bytes an
    // escape is checked for are there to read: the NUL fails every test.
    // Escapes come in runs (every byte of a UTF-8 letter is one): after
    // one, the next byte is tested for another first.
    for (;;) {
        if (*p == '\\') {
            const unsigned byte = kHexHigh[static_cast<unsigned char>(p[2])] |
                                  kHexLow[static_cast<unsigned char>(p[3])];
            // Texts are NUL-terminated where they go: a NUL would cut them,
            // so \x00 is refused with the bad hex below.
            if (p[1] == 'x' && byte - 1 < 0xFF) {
                *out++ = static_cast<char>(byte);
                p += 4;
                continue;
            }
            if (p[1] == '\\' || p[1] == '"') {
                *out++ = p[1];
                p += 2;
                continue;
            }
            fault = p[1] == 'x' && byte == 0 ? TokenFault::NulInText : TokenFault::BadEscape;
            at = p;
            return nullptr;
        }
        if (*p == '"')
            return p;
        if (!internal::isPlainTextByte(static_cast<unsigned char>(*p))) {
            fault = p == end ? TokenFault::UnterminatedText : TokenFault::RawByteInText;
            at = p == end ? open : p;
            return nullptr;
        }
        p = internal::movePlainTextPadded(p, out);
    }
}

// Decodes the byte string that opens at open in place. Returns the position
// after its last hex digit, or null with the fault and where it is.
char* decodeBytes(char* open, const char* end, char*& out, TokenFault& fault, char*& at) {
    // Whole blocks first; the pairs after them one by one, which also finds
    // what ends the digits.
    const size_t blocks = hex::decodePairBlocks(open + 1, end, open);
    out = open + blocks;
    for (char* p = open + 1 + 2 * blocks;; p += 2) {
        const unsigned byte =
            kHexHigh[static_cast<unsigned char>(p[0])] | kHexLow[static_cast<unsigned char>(p[1])];
        if (byte & kNotHex) {
            if (p == end || isBlank(*p))
                return p;
            const bool odd = p + 1 == end || isBlank(p[1]);
            fault = odd ? TokenFault::OddHexDigits : TokenFault::BadHexDigits;
            at = odd ? open : p;
            return nullptr;
        }
        *out++ = static_cast<char>(byte);
    }
}

// An integer token as read: the position after it, null when it is not
// one the reader takes, and its value.
struct ReadInteger {
    char* stop;
    int64_t value;
};

// Eight bytes from p, the first in the lowest byte whatever the machine's order.
uint64_t loadLittleEndian(const char* p) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap64(word);
    return word;
}

// The common integers on the wire, zero and up to seven digits without a
// sign, read from one eight-byte word (the arena's padding is there to load).
// Null when the token is not one of those: the full reader decides then.
ReadInteger readShortInteger(char* p, const char* end) {
    using ascii::kHighs;
    using ascii::kOnes;
    const uint64_t word = loadLittleEndian(p);
    // The high bit of each byte that is not a digit, exact for the first:
    // the eighth is flagged too, so that seven digits are the most taken.
    const uint64_t notDigits =
        (((word + kOnes * (0x80 - 0x3A)) | (word - kOnes * '0')) & kHighs) | kHighs << 56;
    const int digits = *p == '0' ? 1 : std::countr_zero(notDigits) / 8;
    char* const stop = p + digits;
    if (resumeAfter(stop, end) == nullptr)
        return {nullptr, 0};
    // The digits' values moved up to the top of the word, then summed in
    // pairs, fours and eights, most significant first.
    uint64_t v = (word - kOnes * '0') << (8 * (8 - digits));
    v = v * 10 + (v >> 8);
    v = ((v & 0x000000FF000000FFu) * (100 + (1000000ull << 32)) +
         ((v >> 16) & 0x000000FF000000FFu) * (1 + (10000ull << 32))) >>
        32;
    return {stop, static_cast<int64_t>(v)};
}

// Any other integer token: a sign, eight digits or more, or no integer at
// all. Null when it is not an integer in the wire's range.
ReadInteger readLongInteger(char* p, const char* end) {
    char* stop = p;
    while (stop != end && !isBlank(*stop))
        ++stop;
    int64_t value = 0;
    const std::string_view digits(p, static_cast<size_t>(stop - p));
    if (!CmdParser::readInteger(digits, kWireIntegerMin, kWireIntegerMax, &value))
        return {nullptr, 0};
    return {stop, value};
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
    count_ = 0;
    lineSize_ = 0;
    next_ = 0;
}

void CmdParser::parseLine(std::string_view line) {
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    // Checked before anything is read or copied.
    if (line.size() > kMaxLineLength)
        failLineLength(line);
    size_t start = 0;
    while (start != line.size() && isBlank(line[start]))
        ++start;
    if (start == line.size())
        throw CmdParseError("empty command line");
    lineSize_ = line.size();

    // Offsets in the arena are offsets in the line: a token's column is where
    // it begins there, plus one.
    if (values_.size() < line.size() + 1 + internal::kScanPadding)
        values_.resize(line.size() + 1 + internal::kScanPadding);
    char* const arena = values_.data();
    std::memcpy(arena, line.data(), line.size());
    char* const end = arena + line.size();
    *end = '\0';

    // One pass over the word: it must end at a blank or the end of the line.
    char* p = arena + start;
    const char* const wordEnd = internal::skipCommandWordPadded(p);
    if (*p == '@' || (!isBlank(*wordEnd) && wordEnd != end))
        failCommandWord(line, start, static_cast<size_t>(wordEnd - arena));
    cmdWord_.append(p, static_cast<size_t>(wordEnd - p)); // cleared by parse
    p += wordEnd - p;

    Token* tokens = tokens_.data();
    size_t room = tokens_.size();
    size_t count = 0;
    TokenFault fault{};
    char* at = nullptr;
    for (;;) {
        // p follows the blank after a token: usually the next token begins
        // right there, and one test tells that no blank, control byte or end
        // of the line is at p instead.
        if (static_cast<unsigned char>(*p) <= ' ') {
            while (isBlank(*p))
                ++p;
            if (p == end)
                break;
        }
        char* const begin = p;
        char* value = p;
        char* valueEnd;
        char* next;
        Kind kind;
        int64_t number = 0;
        if (*p == '"') {
            kind = Kind::Text;
            ++value;
            char* q = internal::skipPlainTextPadded(value);
            valueEnd = q;
            if (*q != '"') {
                q = finishText(begin, q, end, valueEnd, fault, at);
                if (q == nullptr)
                    failToken(cmdWord_, fault, line, count, static_cast<size_t>(at - arena));
            }
            next = resumeAfter(q + 1, end);
            if (next == nullptr)
                failToken(cmdWord_, TokenFault::NoBlankAfter, line, count,
                          static_cast<size_t>(q + 1 - arena));
        } else if (isDigit(*p) || *p == '-') {
            kind = Kind::Integer;
            ReadInteger read = isDigit(*p) ? readShortInteger(p, end) : ReadInteger{nullptr, 0};
            if (read.stop == nullptr) {
                read = readLongInteger(p, end);
                if (read.stop == nullptr)
                    failToken(cmdWord_, TokenFault::NotAnInteger, line, count,
                              static_cast<size_t>(p - arena));
            }
            valueEnd = read.stop;
            number = read.value;
            // Read before the NUL goes there.
            next = resumeAfter(valueEnd, end);
        } else if (*p == '#') {
            kind = Kind::Bytes;
            char* const stop = decodeBytes(p, end, valueEnd, fault, at);
            if (stop == nullptr)
                failToken(cmdWord_, fault, line, count, static_cast<size_t>(at - arena));
            next = resumeAfter(stop, end);
        } else {
            failToken(cmdWord_, TokenFault::BadStart, line, count, static_cast<size_t>(p - arena));
        }
        *valueEnd = '\0';
        // Grown with the lines seen, not sized for the most tokens a line
        // could hold: a long line of one token keeps no room for thousands.
        if (count == room) {
            tokens_.resize(std::max<size_t>(16, 2 * count));
            tokens = tokens_.data();
            room = tokens_.size();
        }
        tokens[count++] = {kind, static_cast<uint32_t>(value - arena),
                           static_cast<uint32_t>(valueEnd - value), number};
        p = next;
    }
    count_ = count;
}

const char* CmdParser::getLastCmd(const char* prefix) const {
    const char* const word = cmdWord_.c_str();
    if (prefix == nullptr)
        return word;
    // Compared as far as the prefix goes, neither measured first: the word's
    // NUL differs from any byte of a prefix it is shorter than.
    size_t i = 0;
    while (prefix[i] != '\0' && prefix[i] == word[i])
        ++i;
    return prefix[i] == '\0' ? word + i : word;
}

int32_t CmdParser::getIntChecked() {
    const Token& token = take(Kind::Integer, "an integer");
    if (token.number < std::numeric_limits<int32_t>::min() ||
        token.number > std::numeric_limits<int32_t>::max())
        fail(tokenLabel(next_ - 1, token.column()) + ": integer " + std::to_string(token.number) +
             " out of range for a 32-bit signed integer");
    return static_cast<int32_t>(token.number);
}

uint32_t CmdParser::getUIntChecked() {
    const Token& token = take(Kind::Integer, "an integer");
    if (token.number < 0)
        fail(tokenLabel(next_ - 1, token.column()) + ": integer " + std::to_string(token.number) +
             " out of range for a 32-bit unsigned integer");
    return static_cast<uint32_t>(token.number);
}

const char* CmdParser::getBytes(size_t* size) {
    const Token& token = take(Kind::Bytes, "a byte string");
    *size = token.size;
    return values_.data() + token.offset;
}

const char* CmdParser::getTokenNull(char* flag) {
    if (next_ == count_) {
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
    char* const hex = spelled_.data() + token.column() - 1;
    hex[0] = '#';
    *hex::writePairs(hex + 1, reinterpret_cast<const unsigned char*>(value), token.size) = '\0';
    return hex;
}

const CmdParser::Token& CmdParser::take(Kind wanted, const char* what) {
    if (next_ == count_)
        fail("token " + std::to_string(next_) + ": expected " + what +
             ", found the end of the line");
    const Token& token = tokens_[next_];
    if (token.kind != wanted)
        fail(tokenLabel(next_, token.column()) + ": expected " + what + ", found " +
             kindName(static_cast<char>(token.kind)));
    ++next_;
    return token;
}

void CmdParser::fail(const std::string& why) const { failFor(cmdWord_, why); }

} // namespace kx
