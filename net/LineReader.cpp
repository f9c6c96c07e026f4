// Splitting a byte stream into checked command lines.
#include "net/LineReader.h"

#include <algorithm>
#include <cstring>

#include "Basekit/AsciiWords.h"
#include "Basekit/Hex.h"

namespace kx::net {

namespace {

// The smallest buffer allocated, so lines trickling in a few bytes at a time
// do not reallocate on every read.
constexpr size_t kMinCapacity = 256;

std::string hexByte(unsigned char c) {
    std::string escape;
    hex::appendEscape(escape, c);
    return escape;
}

} // namespace

LineReader::LineReader(size_t maxLineLength) : maxLineLength_(maxLineLength) {}

std::span<char> LineReader::prepare(size_t wanted) {
    if (start_ > 0) {
        // Only an unfinished line is left; move it to the front, so the
        // buffer never holds more than one line and one read.
        std::memmove(buffer_.get(), buffer_.get() + start_, committed_ - start_);
        committed_ -= start_;
        start_ = 0;
    }
    // Room for the rest of the longest line, its CR and its LF: a line over
    // the limit is found when it reaches limit + 2 bytes, never later.
    const size_t longest = maxLineLength_ + 2;
    const size_t room = committed_ < longest ? longest - committed_ : 0;
    const size_t size = std::min(wanted, room);
    if (committed_ + size > capacity_) {
        // Doubling keeps a long line's reads linear; the cap keeps it bounded.
        const size_t grown = std::min(std::max({committed_ + size, 2 * capacity_, kMinCapacity}),
                                      std::max(longest, committed_ + size));
        auto bigger = std::make_unique_for_overwrite<char[]>(grown);
        if (committed_ > 0)
            std::memcpy(bigger.get(), buffer_.get(), committed_);
        buffer_ = std::move(bigger);
        capacity_ = grown;
    }
    return {buffer_.get() + committed_, size};
}

void LineReader::commit(size_t count) { committed_ += std::min(count, capacity_ - committed_); }

void LineReader::release() {
    if (start_ != committed_)
        return;
    buffer_.reset();
    capacity_ = start_ = committed_ = scanned_ = 0;
}

LineReader::Status LineReader::next(std::string_view* line) {
    if (!error_.empty())
        return Status::Error;
    const char* const begin = buffer_.get() + start_;
    const char* const end = buffer_.get() + committed_;
    const char* at = begin + scanned_;
    if (at == end)
        return Status::NeedMore; // nothing new since the last answer (maybe no buffer at all)

    // One pass finds the LF and checks every byte before it: only bytes
    // outside printable ASCII stop the word-at-a-time scan, and of those a
    // tab is allowed and a CR only right before the LF.
    const char* lf = nullptr;
    while ((at = ascii::skipPrintable(at, end)) != end) {
        const auto c = static_cast<unsigned char>(*at);
        if (c == '\t') {
            ++at;
            continue;
        }
        if (c == '\n') {
            lf = at;
            break;
        }
        const size_t column = static_cast<size_t>(at - begin) + 1;
        if (c != '\r')
            return fail("byte " + hexByte(c) + " at column " + std::to_string(column) +
                        " is not allowed in a line");
        if (at + 1 == end)
            break; // its LF may come with the next read
        if (at[1] != '\n')
            return fail("CR at column " + std::to_string(column) + " is not followed by LF");
        lf = at + 1;
        break;
    }
    // A line ends before its LF, or before the CR of its CRLF.
    const size_t length = static_cast<size_t>(at - begin);
    if (length > maxLineLength_)
        return fail("line longer than the limit of " + std::to_string(maxLineLength_) + " bytes");
    if (lf == nullptr) {
        scanned_ = length;
        return Status::NeedMore;
    }
    *line = std::string_view(begin, length);
    start_ = static_cast<size_t>(lf - buffer_.get()) + 1;
    scanned_ = 0;
    return Status::Line;
}

LineReader::Status LineReader::fail(std::string why) {
    error_ = std::move(why);
    return Status::Error;
}

} // namespace kx::net
