// A blocking control-port client: asynchronous operations on a loop of its
// own, each wait bounded by running the loop no longer than its deadline.
#include "control/ControlClient.h"

#include <boost/asio/ssl/error.hpp>
#include <boost/asio/write.hpp>

#include "control/ControlEndpoint.h"
#include "net/Connector.h"
#include "net/LinkLine.h"
#include "net/NetLog.h"

namespace kx::host {
namespace {

using Clock = std::chrono::steady_clock;

// How long leaving waits for the host's side of the TLS goodbye.
constexpr std::chrono::milliseconds kShutdownWait{1000};

// A null result asks for a plain connection, granted to loopback hosts alone. Otherwise the result
// carries the peer check and the TLS context built from it. Failures to build that context become
// ControlClientError, the type callers of the client expect.
std::shared_ptr<const net::TrustedPeer> trustFor(const net::HostPort& where,
                                                 const std::optional<tls::PeerCheck>& check) {
    if (!check) {
        if (!net::isLoopbackHost(where.host))
            throw ControlClientError("a control port beyond loopback speaks TLS only: give its "
                                     "certificate's CA file or its fingerprint");
        return nullptr;
    }
    try {
        return std::make_shared<const net::TrustedPeer>(
            net::TrustedPeer{where, *check, tls::clientContext(*check)});
    } catch (const std::runtime_error& error) {
        throw ControlClientError(error.what());
    }
}

// Accepts space (0x20) to tilde (0x7E) and tab. A newline fails, so one command cannot become two
// lines. A byte such as 0xC3 fails whether char is signed (negative, below 0x20) or unsigned
// (above 0x7E).
bool isWireByte(char c) { return (c >= 0x20 && c <= 0x7E) || c == '\t'; }

} // namespace

ControlClient::ControlClient(const net::HostPort& where, const std::string& token,
                             const std::optional<tls::PeerCheck>& check,
                             std::chrono::milliseconds timeout)
    : timeout_(timeout) {
    {
        // The connector is needed only until it hands over the stream, so it ends with this block;
        // the @open exchange then runs on stream_.
        net::Connector connector(io_);
        bool connected = false;
        std::string why;
        connector.start(where.host, where.port, trustFor(where, check),
                        [&](std::optional<net::LineStream> stream, const std::string& failure) {
                            stream_ = std::move(stream);
                            why = failure;
                            // Means the attempt has finished, not that it succeeded; an empty
                            // stream_ marks failure, with the reason in why.
                            connected = true;
                        });
        runUntil(connected, Clock::now() + timeout_);
        if (!stream_)
            throw ControlClientError(net::formatHostPort(where) + ": " + why);
    }
    // The token goes out only now, after the connection is up. If a later step throws, the
    // destructor does not run, so no TLS goodbye is attempted for a client that was never opened.
    sendLine(net::composeLinkOpen({kControlEndpoint, token, "", ""}));
    net::LinkLine answer;
    try {
        answer = net::parseLinkLine(readLine());
    } catch (const CmdParseError& error) {
        throw ControlClientError(std::string("unexpected answer to @open: ") + error.what());
    }
    if (answer.kind == net::LinkLine::Kind::Error)
        throw ControlClientError("the control port refused: " + net::escapeForLog(answer.why));
    if (answer.kind != net::LinkLine::Kind::Ok)
        throw ControlClientError("the control port answered @open with something else");
}

ControlClient::~ControlClient() {
    // Nothing to say goodbye on when there is no stream, when the connection is plain, or when a
    // timeout has already closed the socket.
    net::LineStream::TlsStream* tls = stream_ && !broken_ ? stream_->tls() : nullptr;
    if (tls == nullptr)
        return;
    // The TLS goodbye, so the host sees an end and not a cut; waited for
    // briefly, and given up on whatever fails: a destructor raises nothing.
    try {
        bool done = false;
        tls->async_shutdown([&done](const boost::system::error_code&) { done = true; });
        runUntil(done, Clock::now() + kShutdownWait);
    } catch (...) {
        // Leaving anyway: the socket is closed with the loop.
    }
}

// Positions count from 1, so a line of "a", a newline and "b" is reported at byte 2. An empty line
// passes.
std::string ControlClient::whyUnsendable(std::string_view line) {
    for (size_t i = 0; i < line.size(); ++i)
        if (!isWireByte(line[i]))
            return "byte " + std::to_string(i + 1) +
                   " of the line is not printable ASCII; inside a text write it as \\xHH";
    return {};
}

// An answer is zero or more warnings ended by one Ok or Error. A refusal by the port is returned
// in ControlAnswer, along with warnings that preceded it; exceptions are kept for unsendable
// lines, lost connections, timeouts and unexpected replies.
ControlAnswer ControlClient::command(std::string_view line) {
    if (const std::string why = whyUnsendable(line); !why.empty())
        throw ControlClientError(why);
    sendLine(line);
    ControlAnswer answer;
    for (;;) {
        // Each reply line gets a fresh timeout, so the limit applies per line and not to the whole
        // answer.
        const std::string reply = readLine();
        net::LinkLine link;
        try {
            link = net::parseLinkLine(reply);
        } catch (const CmdParseError& error) {
            throw ControlClientError(std::string("unexpected answer: ") + error.what());
        }
        switch (link.kind) {
        case net::LinkLine::Kind::Warn:
            answer.warnings.push_back(std::move(link.why));
            break;
        case net::LinkLine::Kind::Ok:
            answer.ok = true;
            return answer;
        case net::LinkLine::Kind::Error:
            answer.error = std::move(link.why);
            return answer;
        case net::LinkLine::Kind::Open:
        case net::LinkLine::Kind::Ping:
        case net::LinkLine::Kind::Pong:
            throw ControlClientError("unexpected " + net::commandWordForLog(reply) +
                                     " from the control port");
        }
    }
}

// The reply is a run of name lines closed by Ok; an immediate Ok gives an empty list. Anything
// else, an error reply included, throws and discards the names gathered so far.
std::vector<std::pair<NameKind, std::string>> ControlClient::names() {
    sendLine(kNamesRequest);
    std::vector<std::pair<NameKind, std::string>> names;
    for (;;) {
        const std::string reply = readLine();
        if (auto name = parseNameLine(reply)) {
            names.push_back(std::move(*name));
            continue;
        }
        if (reply == net::composeLinkOk())
            return names;
        throw ControlClientError("unexpected answer to " + std::string(kNamesRequest) + ": " +
                                 net::commandWordForLog(reply));
    }
}

// done is a local of the caller, set by the completion handler. Handlers run inside run_one_until
// on this thread, so no locking is needed.
void ControlClient::runUntil(const bool& done, Clock::time_point deadline) {
    if (broken_)
        throw ControlClientError("the connection is gone after an earlier fault");
    while (!done) {
        // An io_context that has run out of work stays stopped, and would return 0 at once without
        // waiting; restart clears that state.
        io_.restart();
        // One handler may be just an intermediate step of a TLS or composed operation, hence the
        // loop until done. A result of 0 means that nothing ran before the deadline.
        if (io_.run_one_until(deadline) == 0 && !done) {
            // The operation still waiting refers to its caller's frame: it
            // must never run. The client is given up.
            broken_ = true;
            boost::system::error_code ignored;
            if (stream_)
                stream_->socket().close(ignored);
            throw ControlClientError("no answer within " + std::to_string(timeout_.count()) +
                                     " ms");
        }
    }
}

void ControlClient::sendLine(std::string_view line) {
    // A copy, to add the newline and to keep the bytes alive while the asynchronous write reads
    // them; runUntil holds this frame until the write completes or is given up.
    std::string bytes(line);
    bytes.push_back('\n');
    bool done = false;
    boost::system::error_code error;
    auto written = [&](const boost::system::error_code& result, size_t) {
        error = result;
        done = true;
    };
    if (net::LineStream::TlsStream* tls = stream_->tls())
        boost::asio::async_write(*tls, boost::asio::buffer(bytes), written);
    else
        boost::asio::async_write(stream_->socket(), boost::asio::buffer(bytes), written);
    runUntil(done, Clock::now() + timeout_);
    if (error)
        throw ControlClientError("connection lost: " + error.message());
}

std::string ControlClient::readLine() {
    // Set once for the whole line, so a peer sending a few bytes at a time cannot keep extending
    // the wait.
    const auto deadline = Clock::now() + timeout_;
    for (;;) {
        std::string_view line;
        // The reader is asked before the socket: one read may bring several lines, and those left
        // over are served here without waiting on the network.
        switch (reader_.next(&line)) {
        case net::LineReader::Status::Line:
            // Copied out, so the result does not depend on what the reader does with its buffer in
            // later reads.
            return std::string(line);
        case net::LineReader::Status::Error:
            throw ControlClientError("the control port sent a bad line: " + reader_.error());
        case net::LineReader::Status::NeedMore:
            break;
        }
        const std::span<char> space = reader_.prepare(4096);
        const auto buffer = boost::asio::buffer(space.data(), space.size());
        bool done = false;
        boost::system::error_code error;
        size_t count = 0;
        auto read = [&](const boost::system::error_code& result, size_t bytes) {
            error = result;
            count = bytes;
            done = true;
        };
        if (net::LineStream::TlsStream* tls = stream_->tls())
            tls->async_read_some(buffer, read);
        else
            stream_->socket().async_read_some(buffer, read);
        runUntil(done, deadline);
        // stream_truncated is a TLS peer closing without its goodbye; it is reported just like an
        // ordinary end of stream.
        if (error == boost::asio::error::eof || error == boost::asio::ssl::error::stream_truncated)
            throw ControlClientError("the control port closed the connection");
        if (error)
            throw ControlClientError("connection lost: " + error.message());
        // Tells the reader how much of the prepared space was filled; the next turn of the loop
        // looks for a complete line again.
        reader_.commit(count);
    }
}

} // namespace kx::host
