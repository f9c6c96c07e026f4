// Splitting a byte stream into checked command lines.
#include "net/LineReader.h"

#include <algorithm>

#include "Basekit/Hex.h"

namespace kx::net {

namespace {

bool isLineByte(unsigned char c) { return (c >= 0x20 && c <= 0x7E) || c == '\t'; }

std::string hexByte(unsigned char c) {
    std::string escape;
    hex::appendEscape(escape, c);
    return escape;
}

} // namespace

LineReader::LineReader(size_t maxLineLength) : maxLineLength_(maxLineLength) {}

std::span<char> LineReader::prepare(size_t wanted) {
    if (start_ > 0) {
        // Only an unfinished line is left; move it to the front once, so the
        // buffer never grows past one line and one read.
        buffer_.erase(0, start_);
        committed_ -= start_;
        start_ = 0;
    }
    // Room for the rest of the longest line, its CR and its LF: a line over
    // the limit is found when it reaches limit + 2 bytes, never later.
    const size_t longest = maxLineLength_ + 2;
    const size_t room = committed_ < longest ? longest - committed_ : 0;
    const size_t size = std::min(wanted, room);
    buffer_.resize(committed_ + size);
    return {buffer_.data() + committed_, size};
}

void LineReader::commit(size_t count) {
    committed_ += std::min(count, buffer_.size() - committed_);
    buffer_.resize(committed_);
}

LineReader::Status LineReader::next(std::string_view* line) {
    if (!error_.empty())
        return Status::Error;
    const char* const data = buffer_.data();
    size_t at = start_ + scanned_;
    for (; at < committed_; ++at) {
        const auto c = static_cast<unsigned char>(data[at]);
        if (c == '\n')
            break;
        if (isLineByte(c))
            continue;
        if (c != '\r')
            return fail("byte " + hexByte(c) + " at column " + std::to_string(at - start_ + 1) +
                        " is not allowed in a line");
        if (at + 1 == committed_)
            break; // its LF may come with the next read
        if (data[at + 1] != '\n')
            return fail("CR at column " + std::to_string(at - start_ + 1) +
                        " is not followed by LF");
    }
    scanned_ = at - start_;
    const bool complete = at < committed_ && data[at] == '\n';
    size_t length = scanned_;
    if (complete && length > 0 && data[at - 1] == '\r')
        --length;
    if (length > maxLineLength_)
        return fail("line longer than the limit of " + std::to_string(maxLineLength_) + " bytes");
    if (!complete)
        return Status::NeedMore;
    *line = std::string_view(data + start_, length);
    start_ = at + 1;
    scanned_ = 0;
    return Status::Line;
}

LineReader::Status LineReader::fail(std::string why) {
    error_ = std::move(why);
    return Status::Error;
}

} // namespace kx::net
