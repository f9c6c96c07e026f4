// Writes one command line of the wire format:
//   <prefix><name> [token ...]
// with integers in decimal, texts quoted and escaped so that no text can end
// a command or begin another, and byte strings as '#' and lower-case hex.
// The shell owns the composer; a caller uses it for one command, from
// setPrefix to endCmd, and hands it to ISwitchyard::sendCmd.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kx {

class CmdComposer {
public:
    CmdComposer() = default;
    CmdComposer(const CmdComposer&) = delete;
    CmdComposer& operator=(const CmdComposer&) = delete;

    // The prefix for the next beginCmd; kept until changed. A null prefix
    // or name is the empty one.
    void setPrefix(const char* prefix) { setPrefix(std::string_view(prefix ? prefix : "")); }
    void setPrefix(std::string_view prefix);
    // Starts a new command, dropping whatever the composer held. The command
    // word (prefix and name) must be printable ASCII without '"', '#', '\',
    // blanks, and must not begin with '@'; otherwise SwitchyardAssertionException.
    void beginCmd(const char* name) { beginCmd(std::string_view(name ? name : "")); }
    void beginCmd(std::string_view name);
    // A token outside a command (before beginCmd or after endCmd) is refused
    // with SwitchyardAssertionException. A null text is written as the empty text.
    void writeStr(const char* text);
    void writeStr(std::string_view text);
    void writeInt(int32_t value);
    void writeUInt(uint32_t value);
    void writeBytes(const void* data, size_t size);
    void endCmd();

    // The finished command, without the line feed. Valid until the next beginCmd.
    std::string_view line() const { return {buffer_.data(), length_}; }
    bool isComplete() const { return complete_; }

private:
    // Room for `size` more bytes after the line, which may move the buffer.
    char* room(size_t size) {
        if (buffer_.size() - length_ < size)
            grow(size);
        return buffer_.data() + length_;
    }
    void grow(size_t size);
    // A token outside a command (before beginCmd or after endCmd) would be
    // sent with another command's word or not at all. Returns where the
    // token goes, after its blank, with room for `size` bytes.
    char* beginToken(size_t size) {
        if (length_ == 0 || complete_)
            refuseTokenOutside();
        char* out = room(1 + size);
        *out = ' ';
        return out + 1;
    }
    [[noreturn]] static void refuseTokenOutside();

    std::string prefix_;
    // Whether every byte of the prefix may be in a command word.
    bool prefixPlain_ = true;
    // The line is the first length_ bytes; the buffer only grows, so it is
    // written without a check per byte.
    std::string buffer_;
    size_t length_ = 0;
    bool complete_ = false;
};

} // namespace kx
