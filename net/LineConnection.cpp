// A TCP connection carrying command lines: reads split by a LineReader,
// writes batched per turn of the loop, faults of the peer closing it.
#include "net/LineConnection.h"

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include "net/HostPort.h"
#include "net/NetLog.h"

namespace kx::net {

namespace {

// How long finish() waits for its last line to go out.
constexpr std::chrono::milliseconds kFinishGrace{1000};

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
    return std::shared_ptr<LineConnection>(
        new LineConnection(std::move(socket), std::move(label), limits));
}

LineConnection::LineConnection(boost::asio::ip::tcp::socket socket, std::string label,
                               LineConnectionLimits limits)
    : socket_(std::move(socket)), label_(std::move(label)), limits_(limits),
      peer_(describePeer(socket_)), reader_(limits.maxLineLength),
      graceTimer_(socket_.get_executor()) {
    // Command lines are small and answered one by one: do not hold them back.
    boost::system::error_code ignored;
    socket_.set_option(boost::asio::ip::tcp::no_delay(true), ignored);
}

LineConnection::~LineConnection() = default;

void LineConnection::start(LineConnectionDelegate* delegate) {
    delegate_ = delegate;
    startRead();
}

void LineConnection::startRead() {
    if (state_ != State::Open || reading_)
        return;
    reading_ = true;
    const std::span<char> space = reader_.prepare(limits_.readChunk);
    socket_.async_read_some(
        boost::asio::buffer(space.data(), space.size()),
        [self = shared_from_this()](const boost::system::error_code& error, size_t count) {
            self->onRead(error, count);
        });
}

void LineConnection::onRead(const boost::system::error_code& error, size_t count) {
    reading_ = false;
    if (state_ != State::Open)
        return;
    if (error == boost::asio::error::eof) {
        if (reader_.partialSize() > 0) {
            LOG4CPLUS_ERROR(netLogger(), label_ << " (" << peer_ << "): peer closed mid-line; "
                                                << reader_.partialSize() << " bytes dropped");
            shutdown("peer closed mid-line", true);
        } else {
            LOG4CPLUS_INFO(netLogger(), label_ << " (" << peer_ << "): peer closed");
            shutdown("peer closed", true);
        }
        return;
    }
    if (error) {
        LOG4CPLUS_ERROR(netLogger(),
                        label_ << " (" << peer_ << "): read failed: " << error.message());
        shutdown("read failed: " + error.message(), true);
        return;
    }
    reader_.commit(count);
    deliverLines();
}

void LineConnection::deliverLines() {
    for (size_t handed = 0; state_ == State::Open; ++handed) {
        if (handed == limits_.maxLinesPerWake) {
            // The rest waits for the next turn, after the other peers' work.
            boost::asio::post(socket_.get_executor(),
                              [self = shared_from_this()] { self->deliverLines(); });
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
            delegate_->onLine(*this, line);
            break;
        }
    }
}

void LineConnection::send(std::string_view line) {
    if (state_ != State::Open)
        return;
    if (bufferedOutput() + line.size() + 1 > limits_.maxBufferedOutput) {
        fail("peer does not take its output: " + std::to_string(bufferedOutput()) +
             " bytes buffered, limit " + std::to_string(limits_.maxBufferedOutput));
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
    boost::asio::post(socket_.get_executor(), [self = shared_from_this()] {
        self->flushPosted_ = false;
        self->flush();
    });
}

void LineConnection::flush() {
    if (state_ == State::Closed || queued_.empty() || !writing_.empty())
        return;
    writing_.swap(queued_);
    boost::asio::async_write(socket_, boost::asio::buffer(writing_),
                             [self = shared_from_this()](const boost::system::error_code& error,
                                                         size_t) { self->onWritten(error); });
}

void LineConnection::onWritten(const boost::system::error_code& error) {
    // The buffer belongs to the write until now, even when closed meanwhile.
    writing_.clear();
    if (state_ == State::Closed)
        return;
    if (error) {
        LOG4CPLUS_WARN(netLogger(),
                       label_ << " (" << peer_ << "): write failed: " << error.message());
        shutdown("write failed: " + error.message(), true);
        return;
    }
    if (!queued_.empty())
        flush();
    else if (state_ == State::Finishing)
        shutdown("finished", true);
}

void LineConnection::close() {
    // Also cancels an onClosed that is posted but has not run yet.
    delegate_ = nullptr;
    if (state_ == State::Closed)
        return;
    LOG4CPLUS_DEBUG(netLogger(), label_ << " (" << peer_ << "): closed");
    shutdown("closed", false);
}

void LineConnection::fail(std::string_view why) {
    if (state_ == State::Closed)
        return;
    LOG4CPLUS_ERROR(netLogger(), label_ << " (" << peer_ << "): " << escapeForLog(why)
                                        << "; connection dropped");
    shutdown(std::string(why), true);
}

void LineConnection::finish(std::string_view lastLine) {
    if (state_ != State::Open)
        return;
    send(lastLine);
    if (state_ != State::Open)
        return;
    state_ = State::Finishing;
    graceTimer_.start(kFinishGrace, [this] { shutdown("finish timed out", true); });
}

void LineConnection::shutdown(std::string reason, bool notify) {
    if (state_ == State::Closed)
        return;
    state_ = State::Closed;
    graceTimer_.cancel();
    queued_.clear();
    boost::system::error_code ignored;
    socket_.close(ignored);
    if (!notify) {
        delegate_ = nullptr;
        return;
    }
    // From the loop, and only if the owner has not closed us meanwhile.
    boost::asio::post(
        socket_.get_executor(), [self = shared_from_this(), reason = std::move(reason)] {
            if (LineConnectionDelegate* delegate = std::exchange(self->delegate_, nullptr))
                delegate->onClosed(*self, reason);
        });
}

} // namespace kx::net
