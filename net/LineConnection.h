// One TCP connection (plain or TLS) that carries command lines both ways: reads are split
// into lines and handed to a delegate, sends are queued and written in
// batches. Faults of the peer (garbage, an over-long line, output it does not
// take) drop the connection with an ERROR log line; the rest of the process
// carries on. Blank lines (empty or only blanks) are no command: they are
// skipped on every connection and never reach a delegate.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/ip/tcp.hpp>

#include "net/LineReader.h"
#include "net/LineStream.h"
#include "net/LoopTimer.h"

namespace kx::net {

class LineConnection;

struct LineConnectionLimits {
    size_t maxLineLength = LineReader::kDefaultMaxLineLength;
    // Output queued and not yet written past which the peer is dropped: a
    // peer that does not read must not make us hold its backlog for ever.
    size_t maxBufferedOutput = size_t{8} << 20;
    // Lines handed on per wake-up, so one busy peer cannot starve the others.
    size_t maxLinesPerWake = 64;
    // Most bytes taken from the socket per read. A read takes what the
    // socket holds, up to this; the buffer is allocated for it and given
    // back once it holds no partial line, so an idle connection holds none.
    size_t readChunk = size_t{64} << 10;
};

// What a connection tells its owner. Both run from the loop, never from inside
// a call the owner made on the connection.
class LineConnectionDelegate {
public:
    // One complete line, without its LF (and CR). The view is valid during the call.
    virtual void onLine(LineConnection& connection, std::string_view line) = 0;
    // The connection is closed (peer gone, I/O error, a fault in its input or
    // output, fail(), or finish() done). Nothing follows it.
    virtual void onClosed(LineConnection& connection, std::string_view reason) = 0;

protected:
    ~LineConnectionDelegate() = default;
};

// Lives on the loop's thread, in a shared_ptr: the owner holds one, and each
// operation in flight holds another, so the object outlives its last handler.
// The owner calls close() (or one of the closing calls) before it drops the
// connection; from then on no delegate call is made.
class LineConnection : public std::enable_shared_from_this<LineConnection> {
public:
    // label names the connection in log lines (e.g. "pin Outbound.Gate").
    static std::shared_ptr<LineConnection> create(boost::asio::ip::tcp::socket socket,
                                                  std::string label,
                                                  LineConnectionLimits limits = {});
    // The same over a stream that may be TLS. A stream still needing its
    // server handshake makes it at start(); a failed one closes the
    // connection (ERROR line, onClosed) before any line.
    static std::shared_ptr<LineConnection> create(LineStream stream, std::string label,
                                                  LineConnectionLimits limits = {});
    ~LineConnection();
    LineConnection(const LineConnection&) = delete;
    LineConnection& operator=(const LineConnection&) = delete;

    // Starts reading; delegate is not owned and must stay valid until close()
    // or onClosed.
    void start(LineConnectionDelegate* delegate);

    // Queues one line (LF appended). Lines queued during one turn of the loop
    // go out in one write. Ignored once closed. Past the output cap the
    // connection is dropped (ERROR log line, onClosed later).
    void send(std::string_view line);

    // Closes at once, drops queued output; no delegate call follows.
    void close();
    // The owner lets go: no delegate call follows, and a finish() under way
    // still sends its last line before the connection closes by itself.
    // Anything else is closed at once, as by close().
    void detach();
    // A fault in the peer's input (found by the reader or by the owner):
    // logs ERROR with why (one line, escaped), stops reading, sends what was
    // queued and then @error "<why>", and closes once that is written (or
    // after a short grace period); onClosed follows.
    void fail(std::string_view why);
    // Sends lastLine, stops reading, and closes once it is written, or when
    // the peer has taken nothing for a short grace period (a slow reader that
    // keeps reading gets a long line whole); onClosed follows. For a refusal
    // such as @error, or a one-shot answer.
    void finish(std::string_view lastLine);

    // While paused no line is handed on and nothing more is read; resume()
    // goes on from the next line held, on a later turn of the loop. Lets an
    // owner hold a peer back while the work its lines made is still queued.
    void pause();
    void resume();

    // A new longest line for what comes next, e.g. once the handshake is
    // done. Call from onLine or before start().
    void setMaxLineLength(size_t maxLineLength);

    // For a link past its handshake: each @ping <n> from the peer is
    // answered @pong <n> at once, ahead of the output still queued, and
    // neither @ping nor @pong reaches the delegate.
    void answerPings() { answerPings_ = true; }
    // While the peer has not presented its token, the faults of its input
    // log one line per burst: anyone can cause them as often as they like.
    void setStranger(bool stranger) { stranger_ = stranger; }
    // When the peer last sent anything (set at start and on every read).
    std::chrono::steady_clock::time_point lastHeard() const { return lastHeard_; }

    bool isOpen() const { return state_ == State::Open; }
    const std::string& label() const { return label_; }
    // The peer's address as "host:port".
    const std::string& peer() const { return peer_; }
    // Bytes queued or being written.
    size_t bufferedOutput() const { return queued_.size() + writing_.size(); }
    // Bytes allocated for input and output buffers.
    size_t bufferCapacity() const {
        return reader_.capacity() + queued_.capacity() + writing_.capacity();
    }

private:
    enum class State { Open, Finishing, Closed };

    LineConnection(LineStream stream, std::string label, LineConnectionLimits limits);

    boost::asio::ip::tcp::socket& socket() { return stream_.socket(); }
    void onHandshake(const boost::system::error_code& error);
    void startRead();
    // Plain TCP: the socket is readable, read what it holds.
    void onReadable(const boost::system::error_code& error);
    void onRead(const boost::system::error_code& error, size_t count);
    void onPeerClosed();
    void deliverLines();
    void postDeliverLines();
    // Whether the line was a ping or a pong, handled here.
    bool handledPing(std::string_view line);
    void logPeerFault(const std::string& text) const;
    // Queues lastLine, stops reading, closes once written; onClosed then gets reason.
    void finishWith(std::string_view lastLine, std::string reason);
    void scheduleFlush();
    void flush();
    // Writes the next piece of writing_ after the written_ bytes.
    void writeNextPiece();
    void onWritten(const boost::system::error_code& error, size_t bytes);
    // (Re)starts the wait that ends a finish whose peer takes nothing.
    void startGrace();
    // Closes the socket and, unless quiet, tells the delegate from the loop.
    void shutdown(std::string reason, bool notify);
    // Closes the socket, over TLS after the goodbye (bounded in time).
    void closeStream();

    LineStream stream_;
    const std::string label_;
    const LineConnectionLimits limits_;
    std::string peer_;
    LineReader reader_;
    LineConnectionDelegate* delegate_ = nullptr; // not owned; cleared on close
    State state_ = State::Open;
    bool handshaking_ = false; // the TLS server handshake is under way
    bool tlsReady_ = false;    // TLS past its handshake, without an I/O fault since
    bool reading_ = false;     // a wait for input is in flight
    bool paused_ = false;
    bool deliverPosted_ = false;
    bool flushPosted_ = false;
    bool answerPings_ = false;
    bool stranger_ = false;
    std::chrono::steady_clock::time_point lastHeard_ = std::chrono::steady_clock::now();
    size_t lastRead_ = 0;     // bytes the last read brought
    std::string closeReason_; // told to the delegate once a finish is done
    std::string queued_;      // lines waiting for the next write
    std::string writing_;     // the write in flight
    size_t written_ = 0;      // of writing_, taken by the socket
    LoopTimer graceTimer_;
};

} // namespace kx::net
