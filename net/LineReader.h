// Splits a byte stream into command lines. No I/O: the socket code reads into
// the space the reader offers and then takes complete lines out of it.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "Switchyard/CmdParser.h"

namespace kx::net {

// Holds at most one partial line plus what one read brings. A line is the
// bytes before LF, without a CR right before the LF; it must be printable
// ASCII or blanks (space, tab) and at most maxLineLength bytes. Anything else
// is an error, after which the reader takes nothing more.
//
// The buffer grows with what the reads bring, never past the longest line,
// and is given back by release() once it holds nothing: an idle connection
// costs no buffer at all.
class LineReader {
public:
    static constexpr size_t kDefaultMaxLineLength = CmdParser::kMaxLineLength;

    enum class Status { NeedMore, Line, Error };

    explicit LineReader(size_t maxLineLength = kDefaultMaxLineLength);
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // Space for the next read, at most `wanted` bytes. Less is offered when
    // the partial line held is near the limit, so an over-long line is found
    // before more of it is buffered. Only call while next() answers NeedMore.
    std::span<char> prepare(size_t wanted);
    // The first `count` bytes of the space from prepare() now hold data.
    void commit(size_t count);

    // The next complete line into *line (valid until the next call on the
    // reader), NeedMore when no complete line is buffered, or Error (see error()).
    Status next(std::string_view* line);

    // Frees the buffer when it holds no byte of a line; a later prepare()
    // allocates again. Only call while next() answers NeedMore.
    void release();
    // A new limit for the lines to come (a connection past its handshake
    // takes longer lines than one before it). Only call while next() answers
    // NeedMore.
    void setMaxLineLength(size_t maxLineLength) { maxLineLength_ = maxLineLength; }

    const std::string& error() const { return error_; }
    // Bytes of an unfinished line held (what a peer closing now would cut off).
    size_t partialSize() const { return committed_ - start_; }
    // Bytes allocated for the buffer.
    size_t capacity() const { return capacity_; }

private:
    Status fail(std::string why);

    size_t maxLineLength_;
    // Not a std::string: growing one fills the new room with zeros, which a
    // read overwrites at once.
    std::unique_ptr<char[]> buffer_;
    size_t capacity_ = 0;
    size_t start_ = 0;     // first byte not handed out yet
    size_t scanned_ = 0;   // bytes from start_ known to hold no LF and only allowed bytes
    size_t committed_ = 0; // bytes of buffer_ that hold data (the rest is prepared space)
    std::string error_;
};

} // namespace kx::net
