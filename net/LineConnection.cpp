// A TCP or TLS connection carrying command lines: reads split by a LineReader,
// writes batched per turn of the loop, faults of the peer closing it.
#include "net/LineConnection.h"

#include <algorithm>

#include <boost/asio/post.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/write.hpp>

#include "Switchyard/CmdParser.h"
#include "net/HostPort.h"
#include "net/LinkLine.h"
#include "net/LogBurst.h"
#include "net/NetLog.h"

namespace kx::net {

namespace {

// How long finish() waits for the peer to take the next piece of its last
// line: a long line (a large report) goes out whole to a slow reader that
// keeps reading, and a reader that stops is let go.
constexpr std::chrono::milliseconds kFinishGrace{1000};
// The most one write hands the socket, so that a finish sees the peer's
// progress (kFinishGrace per piece: 64 KiB/s at the least).
constexpr size_t kMostPerWrite = size_t{64} << 10;
// The least room offered to a read, so a line trickling in needs few reads.
constexpr size_t kSmallestRead = 512;
// The most a TLS read asks for: one record's worth. TLS keeps buffers of its
// own, so a TLS connection holds its read room while it waits.
constexpr size_t kTlsReadRoom = size_t{16} << 10;
// An output buffer larger than this is given back once written.
constexpr size_t kKeptOutputCapacity = size_t{16} << 10;
// How long a closing TLS connection waits for the peer's side of the
// goodbye before its socket is closed anyway.
constexpr std::chrono::milliseconds kTlsGoodbyeWait{1000};

std::string describePeer(const boost::asio::ip::tcp::socket& socket) {
    boost::system::error_code error;
    const auto endpoint = socket.remote_endpoint(error);
    if (error)
        return "unknown peer";
    return formatHostPort({endpoint.address().to_string(), endpoint.port()});
}

} // namespace

std::shared_ptr<LineConnection> LineConnection::create(boost::asio::ip::tcp::socket socket,
                                                       std::string label,
                                                       LineConnectionLimits limits) {
    return create(LineStream(std::move(socket)), std::move(label), limits);
}

std::shared_ptr<LineConnection> LineConnection::create(LineStream stream, std::string label,
                                                       LineConnectionLimits limits) {
    return std::shared_ptr<LineConnection>(
        new LineConnection(std::move(stream), std::move(label), limits));
}

LineConnection::LineConnection(LineStream stream, std::string label, LineConnectionLimits limits)
    : stream_(std::move(stream)), label_(std::move(label)), limits_(limits),
      peer_(describePeer(stream_.socket())), reader_(limits.maxLineLength),
      tlsReady_(stream_.tls() != nullptr && !stream_.needsServerHandshake()),
      graceTimer_(stream_.socket().get_executor()) {
    // Command lines are small and answered one by one: do not hold them back.
    boost::system::error_code ignored;
    socket().set_option(boost::asio::ip::tcp::no_delay(true), ignored);
    // Reads are made once the socket is readable and must never block.
    socket().non_blocking(true, ignored);
}

LineConnection::~LineConnection() = default;

void LineConnection::start(LineConnectionDelegate* delegate) {
    delegate_ = delegate;
    if (stream_.needsServerHandshake()) {
        handshaking_ = true;
        stream_.tls()->async_handshake(
            boost::asio::ssl::stream_base::server,
            [self = shared_from_this()](const boost::system::error_code& error) {
                self->onHandshake(error);
            });
        return;
    }
    startRead();
}

void LineConnection::onHandshake(const boost::system::error_code& error) {
    handshaking_ = false;
    if (state_ == State::Closed)
        return;
    if (error) {
        // A peer that does not speak TLS (or not with us) never gets a line.
        logPeerFault(label_ + " (" + peer_ + "): TLS handshake failed: " + error.message() +
                     "; connection dropped");
        shutdown("TLS handshake failed: " + error.message(), true);
        return;
    }
    tlsReady_ = true;
    startRead();
    scheduleFlush();
}

void LineConnection::startRead() {
    if (state_ != State::Open || reading_ || paused_ || handshaking_)
        return;
    reading_ = true;
    if (LineStream::TlsStream* tls = stream_.tls()) {
        // Whether the socket is readable says nothing of whether a whole
        // record has come: TLS reads into room of its own.
        const std::span<char> space = reader_.prepare(std::min(limits_.readChunk, kTlsReadRoom));
        tls->async_read_some(
            boost::asio::buffer(space.data(), space.size()),
            [self = shared_from_this()](const boost::system::error_code& error, size_t count) {
                self->reading_ = false;
                if (self->state_ == State::Open)
                    self->onRead(error, count);
            });
        return;
    }
    // A read that did not fill half the buffer means the peer is not
    // streaming: give the buffer back while waiting (kept if a line is cut).
    if (lastRead_ * 2 < reader_.capacity())
        reader_.release();
    // Wait for input before allocating room for it, so that connections
    // with nothing to say hold no buffer.
    socket().async_wait(boost::asio::ip::tcp::socket::wait_read,
                        [self = shared_from_this()](const boost::system::error_code& error) {
                            self->onReadable(error);
                        });
}

void LineConnection::onReadable(const boost::system::error_code& waitError) {
    reading_ = false;
    if (state_ != State::Open)
        return;
    boost::system::error_code error = waitError;
    size_t count = 0;
    if (!error) {
        const size_t held = socket().available(error);
        const size_t wanted =
            std::clamp(held, std::min(kSmallestRead, limits_.readChunk), limits_.readChunk);
        const std::span<char> space = reader_.prepare(wanted);
        count = socket().read_some(boost::asio::buffer(space.data(), space.size()), error);
    }
    if (error == boost::asio::error::would_block || error == boost::asio::error::try_again) {
        startRead();
        return;
    }
    onRead(error, count);
}

void LineConnection::onRead(const boost::system::error_code& error, size_t count) {
    // A TLS peer that closes without its close_notify ends the stream
    // "truncated": lines are whole or told as cut, so that is an end like any.
    if (error == boost::asio::error::eof || error == boost::asio::ssl::error::stream_truncated) {
        onPeerClosed();
        return;
    }
    if (error) {
        tlsReady_ = false;
        LOG4CPLUS_ERROR(netLogger(),
                        label_ << " (" << peer_ << "): read failed: " << error.message());
        shutdown("read failed: " + error.message(), true);
        return;
    }
    lastRead_ = count;
    lastHeard_ = std::chrono::steady_clock::now();
    reader_.commit(count);
    deliverLines();
}

void LineConnection::onPeerClosed() {
    if (reader_.partialSize() > 0) {
        logPeerFault(label_ + " (" + peer_ + "): peer closed mid-line; " +
                     std::to_string(reader_.partialSize()) + " bytes dropped");
        shutdown("peer closed mid-line", true);
    } else {
        LOG4CPLUS_INFO(netLogger(), label_ << " (" << peer_ << "): peer closed");
        shutdown("peer closed", true);
    }
}

void LineConnection::deliverLines() {
    for (size_t handed = 0; state_ == State::Open && !paused_; ++handed) {
        if (handed == limits_.maxLinesPerWake) {
            // The rest waits for the next turn, after the other peers' work.
            postDeliverLines();
            return;
        }
        std::string_view line;
        switch (reader_.next(&line)) {
        case LineReader::Status::NeedMore:
            startRead();
            return;
        case LineReader::Status::Error:
            fail(reader_.error());
            return;
        case LineReader::Status::Line:
            // Only a link line (its first byte '@') may be a ping.
            if (line.find_first_not_of(" \t") != std::string_view::npos &&
                (line.front() != '@' || !handledPing(line)))
                delegate_->onLine(*this, line);
            break;
        }
    }
}

bool LineConnection::handledPing(std::string_view line) {
    if (!answerPings_ || !(line.starts_with("@ping") || line.starts_with("@pong")))
        return false;
    LinkLine link;
    try {
        link = parseLinkLine(line);
    } catch (const CmdParseError&) {
        return false; // the delegate refuses it like any bad link line
    }
    if (link.kind == LinkLine::Kind::Ping) {
        // Ahead of what is queued (not of a write in flight): the answer
        // must not wait behind a backlog of commands.
        queued_.insert(0, composeLinkPong(link.count) + "\n");
        scheduleFlush();
    }
    return link.kind == LinkLine::Kind::Ping || link.kind == LinkLine::Kind::Pong;
}

void LineConnection::postDeliverLines() {
    if (deliverPosted_)
        return;
    deliverPosted_ = true;
    boost::asio::post(socket().get_executor(), [self = shared_from_this()] {
        self->deliverPosted_ = false;
        self->deliverLines();
    });
}

void LineConnection::pause() { paused_ = true; }

void LineConnection::resume() {
    if (!paused_)
        return;
    paused_ = false;
    if (state_ == State::Open && !reading_)
        postDeliverLines();
}

void LineConnection::setMaxLineLength(size_t maxLineLength) {
    reader_.setMaxLineLength(maxLineLength);
}

void LineConnection::send(std::string_view line) {
    if (state_ != State::Open)
        return;
    if (bufferedOutput() + line.size() + 1 > limits_.maxBufferedOutput) {
        // Nothing more can reach a peer that does not read: close at once.
        const std::string why =
            "peer does not take its output: " + std::to_string(bufferedOutput()) +
            " bytes buffered, limit " + std::to_string(limits_.maxBufferedOutput);
        LOG4CPLUS_ERROR(netLogger(),
                        label_ << " (" << peer_ << "): " << why << "; connection dropped");
        shutdown(why, true);
        return;
    }
    queued_.append(line);
    queued_.push_back('\n');
    scheduleFlush();
}

void LineConnection::scheduleFlush() {
    // One write per turn of the loop for everything queued during it; while
    // a write is in flight its completion picks up the rest.
    if (flushPosted_ || !writing_.empty())
        return;
    flushPosted_ = true;
    boost::asio::post(socket().get_executor(), [self = shared_from_this()] {
        self->flushPosted_ = false;
        self->flush();
    });
}

void LineConnection::flush() {
    // TLS writes wait for the handshake, which the stream runs alone.
    if (state_ == State::Closed || queued_.empty() || !writing_.empty() || handshaking_)
        return;
    writing_.swap(queued_);
    written_ = 0;
    writeNextPiece();
}

void LineConnection::writeNextPiece() {
    const size_t size = std::min(writing_.size() - written_, kMostPerWrite);
    const auto piece = boost::asio::buffer(writing_.data() + written_, size);
    auto done = [self = shared_from_this()](const boost::system::error_code& error, size_t bytes) {
        self->onWritten(error, bytes);
    };
    if (LineStream::TlsStream* tls = stream_.tls())
        boost::asio::async_write(*tls, piece, std::move(done));
    else
        boost::asio::async_write(socket(), piece, std::move(done));
}

void LineConnection::onWritten(const boost::system::error_code& error, size_t bytes) {
    written_ += bytes;
    // The peer took this piece: a finish gives it time for the next.
    if (!error && state_ == State::Finishing)
        startGrace();
    if (!error && state_ != State::Closed && written_ < writing_.size()) {
        writeNextPiece();
        return;
    }
    // The buffer belongs to the write until now, even when closed meanwhile.
    // Kept for the next write while output keeps coming; given back once
    // the peer is idle, or when it grew large.
    if (queued_.empty() || writing_.capacity() > kKeptOutputCapacity) {
        std::string().swap(writing_);
        if (queued_.empty())
            std::string().swap(queued_);
    } else {
        writing_.clear();
    }
    if (state_ == State::Closed)
        return;
    if (error) {
        tlsReady_ = false;
        LOG4CPLUS_WARN(netLogger(),
                       label_ << " (" << peer_ << "): write failed: " << error.message());
        shutdown("write failed: " + error.message(), true);
        return;
    }
    if (!queued_.empty())
        flush();
    else if (state_ == State::Finishing)
        shutdown(closeReason_, true);
}

void LineConnection::close() {
    // Also cancels an onClosed that is posted but has not run yet.
    delegate_ = nullptr;
    if (state_ == State::Closed)
        return;
    LOG4CPLUS_DEBUG(netLogger(), label_ << " (" << peer_ << "): closed");
    shutdown("closed", false);
}

void LineConnection::detach() {
    if (state_ == State::Finishing) {
        delegate_ = nullptr;
        return;
    }
    close();
}

void LineConnection::logPeerFault(const std::string& text) const {
    if (stranger_)
        KX_LOG_BURST(ERROR, netLogger(), text);
    else
        LOG4CPLUS_ERROR(netLogger(), text);
}

void LineConnection::fail(std::string_view why) {
    if (state_ != State::Open)
        return;
    logPeerFault(label_ + " (" + peer_ + "): " + escapeForLog(why) + "; connection dropped");
    finishWith(composeLinkError(why), std::string(why));
}

void LineConnection::finish(std::string_view lastLine) { finishWith(lastLine, "finished"); }

void LineConnection::finishWith(std::string_view lastLine, std::string reason) {
    if (state_ != State::Open)
        return;
    // The last line goes out even past the output cap: it is the one that
    // tells the peer why.
    queued_.append(lastLine);
    queued_.push_back('\n');
    scheduleFlush();
    state_ = State::Finishing;
    closeReason_ = std::move(reason);
    startGrace();
}

void LineConnection::startGrace() {
    graceTimer_.start(kFinishGrace, [this] { shutdown(closeReason_, true); });
}

void LineConnection::shutdown(std::string reason, bool notify) {
    if (state_ == State::Closed)
        return;
    state_ = State::Closed;
    graceTimer_.cancel();
    queued_.clear();
    closeStream();
    if (!notify) {
        delegate_ = nullptr;
        return;
    }
    // From the loop, and only if the owner has not closed us meanwhile.
    boost::asio::post(
        socket().get_executor(), [self = shared_from_this(), reason = std::move(reason)] {
            if (LineConnectionDelegate* delegate = std::exchange(self->delegate_, nullptr))
                delegate->onClosed(*self, reason);
        });
}

void LineConnection::closeStream() {
    boost::system::error_code ignored;
    LineStream::TlsStream* tls = stream_.tls();
    // TLS's closing message, so the peer sees an end and not a cut; only on
    // a stream that is sound and not writing (TLS takes one write at a time).
    if (tls == nullptr || !tlsReady_ || !writing_.empty()) {
        socket().close(ignored);
        return;
    }
    tlsReady_ = false;
    graceTimer_.start(kTlsGoodbyeWait, [this] {
        boost::system::error_code ignoredToo;
        socket().close(ignoredToo);
    });
    tls->async_shutdown([self = shared_from_this()](const boost::system::error_code&) {
        self->graceTimer_.cancel();
        boost::system::error_code ignoredToo;
        self->socket().close(ignoredToo);
    });
}

} // namespace kx::net
