// Writes command lines of the wire format. Every token is appended straight to
// one line buffer that is reused from command to command.
#include "Switchyard/CmdComposer.h"

#include <charconv>
#include <cstring>

#include "Switchyard/SwitchyardAssertionException.h"
#include "Switchyard/internal/WireChars.h"

namespace kx {

namespace {

// Bytes the reader could not take as part of a command word.
bool isCommandWordText(std::string_view text) {
    for (unsigned char c : text)
        if (!internal::isCommandWordByte(c))
            return false;
    return true;
}

template <class Int> void appendDecimal(std::string& line, Int value) {
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    line.append(digits, result.ptr);
}

} // namespace

void CmdComposer::setPrefix(const char* prefix) {
    const std::string_view text = prefix ? prefix : "";
    // Callers set the same prefix before every command; it is checked once.
    if (text == prefix_)
        return;
    prefix_.assign(text);
    prefixIsWordText_ = isCommandWordText(prefix_);
}

void CmdComposer::beginCmd(const char* name) {
    complete_ = false;
    const std::string_view text = name ? name : "";
    line_.clear();
    line_.append(prefix_).append(text);
    // Refused: a word the reader could not split off or that would pass for
    // a link line.
    if (line_.empty() || line_.front() == '@' || !prefixIsWordText_ || !isCommandWordText(text)) {
        line_.clear();
        throw SwitchyardAssertionException("0 && \"Invalid command word\"", "Switchyard", __LINE__);
    }
}

void CmdComposer::writeStr(const char* text) { writeStr(std::string_view(text ? text : "")); }

void CmdComposer::writeStr(std::string_view text) {
    beginToken();
    line_.push_back('"');
    const char* p = text.data();
    const char* const end = p + text.size();
    for (;;) {
        const char* const run = p;
        p = internal::skipPlainText(p, end);
        line_.append(run, p);
        if (p == end)
            break;
        const auto c = static_cast<unsigned char>(*p++);
        if (c == '"' || c == '\\') {
            const char escape[2] = {'\\', static_cast<char>(c)};
            line_.append(escape, 2);
        } else {
            internal::appendHexEscape(line_, c);
        }
    }
    line_.push_back('"');
}

void CmdComposer::writeInt(int32_t value) {
    beginToken();
    appendDecimal(line_, value);
}

void CmdComposer::writeUInt(uint32_t value) {
    beginToken();
    appendDecimal(line_, value);
}

void CmdComposer::writeBytes(const void* data, size_t size) {
    beginToken();
    const size_t start = line_.size();
    line_.resize(start + 1 + 2 * size);
    char* out = line_.data() + start;
    *out++ = '#';
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i, out += 2)
        std::memcpy(out, internal::kHexPair[bytes[i]].data(), 2);
}

void CmdComposer::endCmd() {
    if (line_.empty())
        throw SwitchyardAssertionException("0 && \"No command begun\"", "Switchyard", __LINE__);
    complete_ = true;
}

void CmdComposer::refuseTokenOutside() {
    throw SwitchyardAssertionException("0 && \"Token outside a command\"", "Switchyard", __LINE__);
}

} // namespace kx
