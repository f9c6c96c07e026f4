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

void CmdComposer::setPrefix(const char* prefix) {
    const std::string_view text = prefix ? prefix : "";
    // Callers set the same prefix before every command.
    if (text != prefix_)
        prefix_.assign(text);
}

void CmdComposer::beginCmd(const char* name) {
    complete_ = false;
    const std::string_view text = name ? name : "";
    length_ = 0;
    const size_t size = prefix_.size() + text.size();
    // The word is checked where it is written, sixteen bytes at a time up to
    // a NUL put after it: every command checks its word.
    char* out = room(size + 1 + internal::kScanPadding);
    std::memcpy(out, prefix_.data(), prefix_.size());
    std::memcpy(out + prefix_.size(), text.data(), text.size());
    out[size] = '\0';
    // Refused: a word the reader could not split off or that would pass for
    // a link line.
    if (size == 0 || *out == '@' || internal::skipCommandWordPadded(out) != out + size)
        throw SwitchyardAssertionException("0 && \"Invalid command word\"", "Switchyard", __LINE__);
    length_ = size;
}

void CmdComposer::writeStr(const char* text) { writeStr(std::string_view(text ? text : "")); }

void CmdComposer::writeStr(std::string_view text) {
    // At most four bytes for each byte of the text (\xHH), the quotes, and
    // room for the padded scanner after the text.
    char* const start = beginToken(2 + 4 * text.size() + internal::kScanPadding);
    char* out = start;
    *out++ = '"';
    // Most texts are plain: copied whole, then checked where they lie, sixteen
    // bytes at a time up to a NUL put after them. Escaping starts at the
    // first byte that is not plain.
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    const size_t plain = static_cast<size_t>(internal::skipPlainTextPadded(out) - out);
    out += plain;
    const char* p = text.data() + plain;
    const char* const end = text.data() + text.size();
    while (p != end) {
        const char* const run = p;
        p = internal::skipPlainText(p, end);
        std::memcpy(out, run, static_cast<size_t>(p - run));
        out += p - run;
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
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i, out += 2)
        std::memcpy(out, hex::kPairs[bytes[i]].data(), 2);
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
