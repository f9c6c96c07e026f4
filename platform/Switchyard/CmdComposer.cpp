// Writes command lines of the wire format. Every token is appended straight to
// one line buffer that is reused from command to command.
#include "Switchyard/CmdComposer.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "Basekit/Hex.h"
#include "Switchyard/SwitchyardAssertionException.h"
#include "Switchyard/internal/WireChars.h"

namespace kx {

void CmdComposer::setPrefix(std::string_view text) {
    // Callers set the same prefix before every command.
    if (text == prefix_)
        return;
    prefix_.assign(text);
    prefixPlain_ = internal::findCommandWordStop(text.data(), text.data() + text.size()) ==
                   text.data() + text.size();
}

void CmdComposer::beginCmd(std::string_view text) {
    complete_ = false;
    length_ = 0;
    const size_t size = prefix_.size() + text.size();
    // The name is checked where the caller holds it, as it is copied; the
    // prefix was checked when it was set.
    char* out = room(size);
    std::memcpy(out, prefix_.data(), prefix_.size());
    const char* const nameEnd = text.data() + text.size();
    const bool namePlain =
        internal::copyCommandWord(out + prefix_.size(), text.data(), nameEnd) == nameEnd;
    // Refused: a word the reader could not split off or that would pass for
    // a link line.
    if (size == 0 || *out == '@' || !prefixPlain_ || !namePlain)
        throw SwitchyardAssertionException("0 && \"Invalid command word\"", "Switchyard", __LINE__);
    length_ = size;
}

void CmdComposer::writeStr(const char* text) { writeStr(std::string_view(text ? text : "")); }

void CmdComposer::writeStr(std::string_view text) {
    // At most four bytes for each byte of the text (\xHH) and the quotes.
    char* out = beginToken(2 + 4 * text.size());
    *out++ = '"';
    // Most texts are plain: one scan copies them whole. Escaping starts at
    // the first byte that is not plain, and each plain run after an escape
    // is copied the same way.
    const char* p = text.data();
    const char* const end = p + text.size();
    for (;;) {
        const char* const stop = internal::copyPlainText(out, p, end);
        out += stop - p;
        p = stop;
        if (p == end)
            break;
        const auto c = static_cast<unsigned char>(*p++);
        if (c == '"' || c == '\\') {
            *out++ = '\\';
            *out++ = static_cast<char>(c);
        } else {
            out = hex::writeEscape(out, c);
        }
    }
    *out++ = '"';
    length_ = static_cast<size_t>(out - buffer_.data());
}

void CmdComposer::writeInt(int32_t value) {
    char* const out = beginToken(11);
    length_ = static_cast<size_t>(std::to_chars(out, out + 11, value).ptr - buffer_.data());
}

void CmdComposer::writeUInt(uint32_t value) {
    char* const out = beginToken(10);
    length_ = static_cast<size_t>(std::to_chars(out, out + 10, value).ptr - buffer_.data());
}

void CmdComposer::writeBytes(const void* data, size_t size) {
    char* out = beginToken(1 + 2 * size);
    *out++ = '#';
    out = hex::writePairs(out, static_cast<const unsigned char*>(data), size);
    length_ = static_cast<size_t>(out - buffer_.data());
}

void CmdComposer::endCmd() {
    if (length_ == 0)
        throw SwitchyardAssertionException("0 && \"No command begun\"", "Switchyard", __LINE__);
    complete_ = true;
}

void CmdComposer::grow(size_t size) {
    buffer_.resize(std::max(2 * buffer_.size(), length_ + size + 64));
}

void CmdComposer::refuseTokenOutside() {
    throw SwitchyardAssertionException("0 && \"Token outside a command\"", "Switchyard", __LINE__);
}

} // namespace kx
