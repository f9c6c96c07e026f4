// Line connections over loopback: lines both ways, and the faults of a peer
// (closing mid-line, garbage, over-long lines, not reading, vanishing) each
// dropping only that connection.
#include "net/LineConnection.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <boost/asio/buffers_iterator.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/streambuf.hpp>
#include <unistd.h>

#include "LoopTestSupport.h"
#include "net/TcpListener.h"
#include "tls/PeerCheck.h"
#include "tls/SelfSignedCertificate.h"
#include "tls/ServerContext.h"

namespace kx::net {
namespace {

using test::RawClient;
using test::runUntil;
using namespace std::chrono_literals;

// The server side of one accepted connection, recording what it is told.
struct Accepted final : LineConnectionDelegate {
    // The flag is up for as long as the test's own callback runs, which lets onClosed tell whether
    // it was called from within it.
    void onLine(LineConnection& connection, std::string_view line) override {
        inOnLine = true;
        lines.emplace_back(line);
        if (onEachLine)
            onEachLine(connection, line);
        inOnLine = false;
    }
    // closedInsideOnLine stays true once set, so a later close in the proper place cannot hide an
    // earlier nested one. Each call adds a reason, so the size of reasons also counts the calls.
    void onClosed(LineConnection&, std::string_view why) override {
        closedInsideOnLine = closedInsideOnLine || inOnLine;
        reasons.emplace_back(why);
    }

    // Shared ownership: a test may reset it from inside a callback, and TearDown therefore checks
    // for null.
    std::shared_ptr<LineConnection> connection;
    std::vector<std::string> lines;
    std::vector<std::string> reasons;
    std::function<void(LineConnection&, std::string_view)> onEachLine;
    bool inOnLine = false;
    bool closedInsideOnLine = false;
};

class LineConnectionTest : public ::testing::Test {
protected:
    // Connects a raw client and waits for the server side.
    std::pair<std::unique_ptr<RawClient>, Accepted*> connectClient() {
        // Earlier connections stay in the list, so the wait is for growth past this count and not
        // for a first entry.
        const size_t before = accepted.size();
        auto client = std::make_unique<RawClient>(io, listener.port());
        EXPECT_TRUE(runUntil(io, [&] { return accepted.size() > before; }));
        // The plain pointer survives later accepts: when the vector grows it moves the
        // unique_ptrs, not the objects they own.
        return {std::move(client), accepted.back().get()};
    }

    void accept(boost::asio::ip::tcp::socket socket) {
        auto side = std::make_unique<Accepted>();
        side->connection = LineConnection::create(std::move(socket), "test peer", limits);
        // The delegate's address is handed over before the unique_ptr moves into the list; the
        // move leaves the object where it is.
        side->connection->start(side.get());
        accepted.push_back(std::move(side));
    }

    void TearDown() override {
        for (auto& side : accepted)
            if (side->connection)
                side->connection->close();
    }

    boost::asio::io_context io;
    // Small enough for a test to reach: 64 bytes a line, 65536 bytes of waiting output and 8 lines
    // handed on per wake-up.
    LineConnectionLimits limits{.maxLineLength = 64,
                                .maxBufferedOutput = 64 << 10,
                                .maxLinesPerWake = 8,
                                .readChunk = 1024};
    std::vector<std::unique_ptr<Accepted>> accepted;
    // Declared last and so destroyed first: its callback uses limits and accepted, which have to
    // outlive it.
    TcpListener listener{
        io, {"127.0.0.1", 0}, [this](boost::asio::ip::tcp::socket socket, ConnectionSlot) {
            accept(std::move(socket));
        }};
};

TEST_F(LineConnectionTest, PingsAreAnsweredAheadOfQueuedOutputAndNeverDelivered) {
    auto [client, server] = connectClient();
    server->connection->answerPings();
    server->onEachLine = [](LineConnection& connection, std::string_view line) {
        connection.send("reply to " + std::string(line));
    };
    // The reply to "work" is queued when the ping is read: the pong overtakes it.
    client->write("work\n@ping 7\n@pong 3\n@ping x\n");
    // Of the four lines, "@ping 7" is answered by the connection itself, "@pong 3" is swallowed,
    // and "work" and "@ping x" reach the delegate, whose replies keep their order.
    EXPECT_EQ(client->readLine(), "@pong 7");
    EXPECT_EQ(client->readLine(), "reply to work");
    EXPECT_EQ(client->readLine(), "reply to @ping x") << "a malformed ping is the delegate's";
    EXPECT_EQ(server->lines, (std::vector<std::string>{"work", "@ping x"}));
}

TEST_F(LineConnectionTest, CarriesLinesBothWaysInOrder) {
    auto [client, server] = connectClient();
    // More lines than one wake-up hands on, and one split between writes.
    std::string burst;
    // At 8 lines per wake-up, 50 lines take at least seven, so lines left over from one wake-up
    // must be picked up without new input arriving.
    for (int i = 0; i < 50; ++i)
        burst += "line " + std::to_string(i) + "\n";
    client->write(burst + "split");
    client->write(" end\r\n");
    // The init capture copies the structured binding into an ordinary variable, since not all
    // compilers let a lambda capture a binding directly. The count is 51: the burst of 50 and the
    // line joined from two writes, whose CR is dropped with its LF.
    ASSERT_TRUE(runUntil(io, [&, server = server] { return server->lines.size() == 51; }));
    EXPECT_EQ(server->lines.front(), "line 0");
    EXPECT_EQ(server->lines[49], "line 49");
    EXPECT_EQ(server->lines.back(), "split end");

    for (int i = 0; i < 20; ++i)
        server->connection->send("reply " + std::to_string(i));
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(client->readLine(), "reply " + std::to_string(i));
    EXPECT_TRUE(server->reasons.empty());
}

TEST_F(LineConnectionTest, PeerClosingMidLineDeliversOnlyCompleteLines) {
    auto [client, server] = connectClient();
    client->write("complete\nhalf a li");
    client->close();
    ASSERT_TRUE(runUntil(io, [&, server = server] { return !server->reasons.empty(); }));
    EXPECT_EQ(server->lines, std::vector<std::string>{"complete"});
    // The unfinished text is not delivered; the reason is the only trace of it.
    EXPECT_EQ(server->reasons, std::vector<std::string>{"peer closed mid-line"});
    EXPECT_FALSE(server->connection->isOpen());
}

TEST_F(LineConnectionTest, BadInputDropsOnlyThatConnection) {
    const struct {
        std::string bytes;
        const char* reason;
        const char* why;
    } cases[] = {
        {"ok\n\x01\x02\x03\n", "\\x01", "binary garbage"},
        {std::string(200, 'x'), "limit of 64", "a line over the limit, no LF yet"},
        {"GET / HTTP/1.1\r\nHost: x\r\n\r\n\x16\x03", "\\x16",
         "a stranger speaking another protocol"},
    };
    // Opened before the bad ones and kept through all the cases, to show that a neighbour's fault
    // does not touch it.
    auto [good, goodSide] = connectClient();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        test::LogCapture log;
        auto [bad, badSide] = connectClient();
        // The 200 bytes without LF must fail on length alone, or a peer that never ends its line
        // could make the buffer grow without bound. In the HTTP case the text lines are well
        // formed, and it is the byte 0x16 that ends the connection.
        bad->write(c.bytes);
        EXPECT_TRUE(bad->waitClosed());
        ASSERT_EQ(badSide->reasons.size(), 1u);
        EXPECT_NE(badSide->reasons[0].find(c.reason), std::string::npos) << badSide->reasons[0];
        EXPECT_TRUE(log.contains("connection dropped"));
        // The other connection carries on.
        good->writeLine("still here");
        ASSERT_TRUE(runUntil(io, [&, goodSide = goodSide] { return !goodSide->lines.empty(); }));
        EXPECT_EQ(goodSide->lines.back(), "still here");
        // Cleared so that the next round waits for a fresh line and is not satisfied by this one.
        goodSide->lines.clear();
    }
    EXPECT_TRUE(goodSide->reasons.empty());
}

TEST_F(LineConnectionTest, StrangersFaultsLogOneLinePerBurst) {
    test::LogCapture log;
    for (int i = 0; i < 5; ++i) {
        auto [bad, badSide] = connectClient();
        // Set before anything is written, so the fault already counts as a stranger's when it is
        // found.
        badSide->connection->setStranger(true);
        bad->write(std::string(200, 'x'));
        EXPECT_EQ(bad->readLine(), R"(@error "line longer than the limit of 64 bytes")");
        EXPECT_TRUE(bad->waitClosed());
    }
    const auto dropped = [&] {
        const auto lines = log.lines();
        return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("connection dropped") != std::string::npos;
        });
    };
    // All five connections were dropped and each peer was told why; only the logging is held back.
    EXPECT_EQ(dropped(), 1) << "one line for the burst";
    // This connection is not marked as a stranger, so its fault gets a log line of its own and the
    // total goes from 1 to 2.
    auto [known, knownSide] = connectClient();
    known->write(std::string(200, 'x'));
    EXPECT_TRUE(known->waitClosed());
    EXPECT_EQ(dropped(), 2) << "a peer past its token is logged each time";
}

TEST_F(LineConnectionTest, PeerThatDoesNotReadIsDroppedAtTheOutputCap) {
    auto [client, server] = connectClient();
    client->shrinkReceiveBuffer();
    client->stopReading();
    // Longer than maxLineLength, which limits incoming lines only; what counts here is the total
    // waiting to go out. Once the kernel takes no more, 65 such lines come to 65000 bytes and a
    // 66th passes the cap of 65536.
    const std::string line(1000, 'y');
    // The kernel's buffers take a while to fill; after that output piles up
    // here until the cap drops the peer.
    ASSERT_TRUE(runUntil(
        io,
        [&, server = server] {
            // A send may itself close the connection, so the round stops as soon as it is no
            // longer open.
            for (int i = 0; i < 16 && server->connection->isOpen(); ++i)
                server->connection->send(line);
            return !server->reasons.empty();
        },
        10000ms));
    EXPECT_NE(server->reasons[0].find("does not take its output"), std::string::npos);
    // Output still waiting at the drop is released, not kept for a peer that is gone.
    EXPECT_EQ(server->connection->bufferedOutput(), 0u);
}

TEST_F(LineConnectionTest, WritingToAVanishedPeerClosesOnce) {
    auto [client, server] = connectClient();
    client->abort();
    // Sending is repeated because a write to a vanished peer can still succeed locally; the
    // failure may only show on a later one.
    ASSERT_TRUE(runUntil(io, [&, server = server] {
        server->connection->send("anyone there?");
        return !server->reasons.empty();
    }));
    // Reading and writing can both fail on the same dead socket. The extra run gives a second
    // report time to appear.
    test::runFor(io, 50ms);
    EXPECT_EQ(server->reasons.size(), 1u);
    server->connection->send("ignored once closed");
    EXPECT_EQ(server->connection->bufferedOutput(), 0u);
}

TEST_F(LineConnectionTest, OwnerMayDropTheConnectionInsideItsCallback) {
    auto [client, server] = connectClient();
    // Drops the test's reference while the connection is still on the call stack, so the
    // connection has to keep itself alive until the callback has returned.
    server->onEachLine = [server = server](LineConnection& connection, std::string_view) {
        connection.close();
        server->connection.reset(); // the last owner outside the loop
    };
    client->write("first\nsecond\nthird\n");
    EXPECT_TRUE(client->waitClosed());
    test::runFor(io, 20ms);
    // The three lines were written together, but a closed connection hands on no more of what it
    // has already read.
    EXPECT_EQ(server->lines, std::vector<std::string>{"first"});
    EXPECT_TRUE(server->reasons.empty()); // close() is quiet
}

TEST_F(LineConnectionTest, FailIsReportedAfterTheCallbackReturns) {
    auto [client, server] = connectClient();
    server->onEachLine = [](LineConnection& connection, std::string_view) {
        connection.fail("does not decode");
    };
    client->write("bad\nnever read\n");
    ASSERT_TRUE(runUntil(io, [&, server = server] { return !server->reasons.empty(); }));
    // A delegate may thus call fail() and go on using its own state: onClosed comes later, not
    // nested in the call. Unlike close(), fail() does report, with the text it was given.
    EXPECT_FALSE(server->closedInsideOnLine);
    EXPECT_EQ(server->lines, std::vector<std::string>{"bad"});
    EXPECT_EQ(server->reasons, std::vector<std::string>{"does not decode"});
    EXPECT_TRUE(client->waitClosed());
}

TEST_F(LineConnectionTest, FramingFaultIsAnsweredAfterTheQueuedOutput) {
    const struct {
        std::string bytes;
        const char* why;
    } cases[] = {
        {std::string("a\0b\n", 4), "a NUL byte"},
        {"caf\xff\n", "a byte above 0x7e"},
        {std::string(100, 'x') + "\n", "a line over the limit"},
        {std::string("\x16\x03\x01\x02\x00", 5), "binary garbage"},
    };
    // The cases with a NUL give their length explicitly, as a string built from the bare literal
    // would end at the first NUL. A fresh connection is used each time, since every fault ends its
    // own.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        auto [client, server] = connectClient();
        server->onEachLine = [](LineConnection& connection, std::string_view) {
            connection.send("@ok");
        };
        client->write("good\n" + c.bytes);
        // The good line and the fault leave in one write, yet the reply to the good line must
        // arrive before the error.
        EXPECT_EQ(client->readLine(), "@ok");
        const auto error = client->readLine();
        ASSERT_TRUE(error);
        // Searching backwards from position 0 can match only at the very start, so this tests the
        // prefix.
        EXPECT_EQ(error->rfind("@error \"", 0), 0u) << *error;
        EXPECT_TRUE(client->waitClosed());
        ASSERT_TRUE(runUntil(io, [&, server = server] { return !server->reasons.empty(); }));
        EXPECT_EQ(server->lines, std::vector<std::string>{"good"});
    }
}

TEST_F(LineConnectionTest, BlankLinesReachNoDelegate) {
    auto [client, server] = connectClient();
    client->write("\n \t \r\none\n\n");
    client->write("two\n");
    // Three of the five lines are empty or hold only blanks. "two" arrives after them, so blank
    // lines are skipped and not treated as a fault.
    ASSERT_TRUE(runUntil(io, [&, server = server] { return server->lines.size() == 2; }));
    EXPECT_EQ(server->lines, (std::vector<std::string>{"one", "two"}));
}

TEST_F(LineConnectionTest, PausedConnectionHandsOnNothingUntilResumed) {
    auto [client, server] = connectClient();
    // Pausing inside the callback must hold even for lines already read: "two" and "three" came
    // with "one" and wait in the buffer.
    server->onEachLine = [](LineConnection& connection, std::string_view) { connection.pause(); };
    client->write("one\ntwo\nthree\n");
    ASSERT_TRUE(runUntil(io, [&, server = server] { return !server->lines.empty(); }));
    // Time for a wrongly delivered line to show up; without it the count below could pass too
    // early.
    test::runFor(io, 20ms);
    EXPECT_EQ(server->lines.size(), 1u);
    server->connection->resume();
    ASSERT_TRUE(runUntil(io, [&, server = server] { return server->lines.size() == 2; }));
    // With the callback gone nothing pauses again, so this resume lets the last line through.
    server->onEachLine = nullptr;
    server->connection->resume();
    ASSERT_TRUE(runUntil(io, [&, server = server] { return server->lines.size() == 3; }));
}

TEST_F(LineConnectionTest, IdleConnectionHoldsNoBuffer) {
    auto [client, server] = connectClient();
    client->write("a line\n");
    ASSERT_TRUE(runUntil(io, [&, server = server] { return !server->lines.empty(); }));
    server->connection->send("an answer");
    EXPECT_EQ(client->readLine(), "an answer");
    test::runFor(io, 20ms);
    // What is left is the strings' own room, no allocation.
    EXPECT_LE(server->connection->bufferCapacity(), 2 * sizeof(std::string));
}

TEST_F(LineConnectionTest, FinishSendsTheLastLineThenCloses) {
    auto [client, server] = connectClient();
    server->connection->send("before");
    server->connection->finish("@error \"go away\"");
    // Ignored: finish() lets output already queued go out, adds its own line and accepts nothing
    // after it.
    server->connection->send("after");
    EXPECT_EQ(client->readLine(), "before");
    EXPECT_EQ(client->readLine(), "@error \"go away\"");
    EXPECT_TRUE(client->waitClosed());
    EXPECT_EQ(client->readLine(100ms), std::nullopt);
    ASSERT_TRUE(runUntil(io, [&, server = server] { return !server->reasons.empty(); }));
    // Closing by finish() is reported to the delegate, whereas close() is silent.
    EXPECT_EQ(server->reasons[0], "finished");
}

// Over TLS a connection closed on purpose sends TLS's closing message: the
// peer reads an end, not a cut (which it could not tell from an attack).
TEST(LineConnectionTlsTest, FinishEndsTheStreamWithTlsGoodbye) {
    // The process id keeps test runs going on at the same time out of each other's directory.
    const std::string dir = ::testing::TempDir() + "line-tls-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    const tls::CertificatePaths pair = tls::writeSelfSignedCertificate("127.0.0.1", dir, 1);
    auto context = std::make_shared<boost::asio::ssl::context>(
        tls::serverContext({pair.certificate, pair.key}));
    boost::asio::io_context io;
    Accepted server;
    TcpListener listener{
        io, {"127.0.0.1", 0}, [&](boost::asio::ip::tcp::socket socket, ConnectionSlot) {
            server.connection = LineConnection::create(
                LineStream::tlsServer(std::move(socket), context), "tls peer");
            server.connection->start(&server);
            server.onEachLine = [](LineConnection& connection, std::string_view) {
                connection.finish("@error \"go away\"");
            };
        }};
    // The client trusts the very certificate the server presents, so the handshake verifies the
    // peer without an outside authority.
    const tls::PeerCheck check{pair.certificate, ""};
    const auto clientContext = tls::clientContext(check);
    tls::ClientStream client(io, *clientContext);
    tls::armPeerCheck(client, check, "127.0.0.1");
    // A blocking connect works although the loop is not running: the kernel completes it for a
    // listening socket before the accept handler is called.
    client.next_layer().connect({boost::asio::ip::make_address("127.0.0.1"), listener.port()});
    // would_block stands for "not finished yet". A default error code could not, since it means
    // success.
    boost::system::error_code handshake = boost::asio::error::would_block;
    client.async_handshake(boost::asio::ssl::stream_base::client,
                           [&](const boost::system::error_code& error) { handshake = error; });
    ASSERT_TRUE(runUntil(io, [&] { return handshake != boost::asio::error::would_block; }));
    ASSERT_FALSE(handshake) << handshake.message();

    // Needs a name: async_write does not copy the bytes, so they must outlive the operation.
    const std::string hello = "hello\n";
    boost::asio::async_write(client, boost::asio::buffer(hello), [](auto, auto) {});
    // Reading into a streambuf with no stop condition goes on until an error, so the handler runs
    // once, at the end of the stream.
    boost::asio::streambuf input;
    boost::system::error_code end = boost::asio::error::would_block;
    // Everything up to the end of the stream, and how it ended.
    boost::asio::async_read(client, input,
                            [&](const boost::system::error_code& error, size_t) { end = error; });
    ASSERT_TRUE(runUntil(io, [&] { return end != boost::asio::error::would_block; }));
    const std::string got(boost::asio::buffers_begin(input.data()),
                          boost::asio::buffers_end(input.data()));
    EXPECT_EQ(got, "@error \"go away\"\n");
    EXPECT_EQ(end, boost::asio::error::eof) << end.message() << " (a cut reads stream_truncated)";
    // There is no fixture here to close the connection, so it is done by hand while the loop and
    // the delegate still exist.
    server.connection->close();
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace kx::net
