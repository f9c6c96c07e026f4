// Writes command lines of the wire format. Every token is appended straight to
// one line buffer that is reused from command to command.
#include "Switchyard/CmdComposer.h"

#include <charconv>
#include <cstring>

#include "Basekit/Hex.h"
#include "Switchyard/SwitchyardAssertionException.h"
#include "Switchyard/internal/WireChars.h"

namespace kx {

namespace {

// A command word the reader could not split off or that would pass for a link line.
bool isValidCommandWord(std::string_view word) {
    if (word.empty() || word.front() == '@')
        return false;
    for (unsigned char c : word)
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

void CmdComposer::setPrefix(const char* prefix) { prefix_ = prefix ? prefix : ""; }

void CmdComposer::beginCmd(const char* name) {
    complete_ = false;
    line_.assign(prefix_);
    line_.append(name ? name : "");
    if (!isValidCommandWord(line_)) {
        line_.clear();
        throw SwitchyardAssertionException("0 && \"Invalid command word\"", "Switchyard", __LINE__);
    }
}

void CmdComposer::writeStr(const char* text) { writeStr(std::string_view(text ? text : "")); }

void CmdComposer::writeStr(std::string_view text) {
    beginToken();
    line_.push_back('"');
    const char* run = text.data();
    const char* const end = run + text.size();
    for (const char* p = run; p != end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (internal::kPlainText[c])
            continue;
        line_.append(run, p);
        run = p + 1;
        if (c == '"' || c == '\\') {
            const char escape[2] = {'\\', static_cast<char>(c)};
            line_.append(escape, 2);
        } else {
            hex::appendEscape(line_, c);
        }
    }
    line_.append(run, end);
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
        std::memcpy(out, hex::kPairs[bytes[i]].data(), 2);
}

void CmdComposer::endCmd() {
    if (line_.empty())
        throw SwitchyardAssertionException("0 && \"No command begun\"", "Switchyard", __LINE__);
    complete_ = true;
}

// A token outside a command (before beginCmd or after endCmd) would be sent
// with another command's word or not at all.
void CmdComposer::beginToken() {
    if (line_.empty() || complete_)
        throw SwitchyardAssertionException("0 && \"Token outside a command\"", "Switchyard",
                                           __LINE__);
    line_.push_back(' ');
}

} // namespace kx
