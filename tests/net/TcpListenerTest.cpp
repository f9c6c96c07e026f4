// The listener's admission: connections past their token are capped,
// strangers (not yet past it) have a pool and a deadline of their own, a
// newcomer takes the place of an idle stranger, and one log line marks a
// burst of refusals.
#include "net/TcpListener.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "LoopTestSupport.h"

namespace kx::net {
namespace {

using namespace std::chrono_literals;
using test::RawClient;
using test::runUntil;

// What a listener handed on: each socket with its slot, and which were
// closed by the listener (displaced or out of time).
struct AcceptedSockets {
    // Each entry lives behind a unique_ptr because its displacement callback holds a plain pointer
    // to it. The vector may move its elements as it grows, but the Held itself stays where it is.
    struct Held {
        boost::asio::ip::tcp::socket socket;
        ConnectionSlot slot;
        bool displaced = false;
    };
    std::vector<std::unique_ptr<Held>> held;

    // The handler captures this, so the AcceptedSockets must outlive the listener that uses it;
    // the tests declare it first. With admit set, each connection passes its token at once,
    // otherwise it remains a stranger until a test admits it.
    TcpListener::AcceptHandler handler(bool admit) {
        return [this, admit](boost::asio::ip::tcp::socket socket, ConnectionSlot slot) {
            auto entry = std::make_unique<Held>(Held{std::move(socket), std::move(slot)});
            Held* raw = entry.get();
            // Closing the socket is left to whoever holds it: the listener only calls back. The
            // error code overload keeps a failed close from throwing inside the callback.
            raw->slot.onDisplaced([raw] {
                raw->displaced = true;
                boost::system::error_code ignored;
                raw->socket.close(ignored);
            });
            if (admit)
                raw->slot.admit();
            held.push_back(std::move(entry));
        };
    }
    size_t displaced() const {
        return std::count_if(held.begin(), held.end(), [](const auto& h) { return h->displaced; });
    }
};

size_t linesWith(const test::LogCapture& log, std::string_view text) {
    // Kept in a local so that begin and end belong to the same container.
    const auto lines = log.lines();
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
    });
}

TEST(TcpListener, RefusesNewcomersWhileTheAdmittedFillTheCap) {
    boost::asio::io_context io;
    AcceptedSockets accepted;
    // Port 0 lets the system pick a free port, which the clients then read from listener.port().
    TcpListener listener(io, {"127.0.0.1", 0}, accepted.handler(true), {.maxConnections = 2});
    RawClient first(io, listener.port());
    RawClient second(io, listener.port());
    ASSERT_TRUE(runUntil(io, [&] { return accepted.held.size() == 2; }));
    EXPECT_EQ(listener.openConnections(), 2u);

    // Capturing starts after the cap of two is filled, so the log holds just the burst of five
    // refusals.
    test::LogCapture log;
    std::vector<std::unique_ptr<RawClient>> refused;
    for (int i = 0; i < 5; ++i) {
        refused.push_back(std::make_unique<RawClient>(io, listener.port()));
        // Each client reads its refusal to the end before the next one connects, so the five are
        // separate refusals and the single log line is not due to some still waiting.
        EXPECT_EQ(refused.back()->readLine(), "@error \"too many connections\"");
        EXPECT_TRUE(refused.back()->waitClosed());
    }
    EXPECT_EQ(linesWith(log, "connection refused"), 1u) << "one line for the whole burst";
    EXPECT_EQ(accepted.held.size(), 2u);

    // Destroying the slot is what gives the place back: the count falls from 2 to 1, and the third
    // client then fits under the cap.
    accepted.held.erase(accepted.held.begin()); // its slot goes with it
    EXPECT_EQ(listener.openConnections(), 1u);
    RawClient third(io, listener.port());
    ASSERT_TRUE(runUntil(io, [&] { return accepted.held.size() == 2; }));
}

TEST(TcpListener, ClosesStrangersAtTheirDeadlineButNotTheAdmitted) {
    boost::asio::io_context io;
    AcceptedSockets accepted;
    TcpListener listener(io, {"127.0.0.1", 0}, accepted.handler(false),
                         {.strangerDeadline = 200ms});
    RawClient stranger(io, listener.port());
    RawClient admitted(io, listener.port());
    ASSERT_TRUE(runUntil(io, [&] { return accepted.held.size() == 2; }));
    // The clients connected in this order, so index 1 is the second one. It passes its token in
    // time and leaves one stranger facing the 200 ms deadline.
    accepted.held[1]->slot.admit();
    EXPECT_EQ(listener.strangers(), 1u);
    EXPECT_TRUE(runUntil(
        io, [&] { return accepted.displaced() == 1; }, 2000ms));
    EXPECT_TRUE(accepted.held[0]->displaced);
    EXPECT_FALSE(accepted.held[1]->displaced);
    // The displaced entry is still in held with its slot, yet it no longer counts: a stranger's
    // place is free once it is displaced, not only when its slot is destroyed.
    EXPECT_EQ(listener.strangers(), 0u);
    EXPECT_EQ(listener.openConnections(), 1u);
}

TEST(TcpListener, ANewcomerTakesThePlaceOfTheOldestIdleStranger) {
    struct Case {
        const char* from;      // where the newcomer connects from
        size_t expectedVictim; // index of the stranger that gives way
        const char* why;
    };
    // Both cases start with a full pool of three. In the first the strangers come from .1, .2 and
    // .4, so the newcomer from .3 displaces index 0. In the second they come from .1, .2 and .2,
    // so a newcomer from .2 meets the limit of two for its address and displaces index 1, although
    // index 0 is older.
    const Case cases[] = {
        {"127.0.0.3", 0, "the pool is full: the oldest of all gives way"},
        {"127.0.0.2", 1, "its address is at its limit: the oldest of that address gives way"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        boost::asio::io_context io;
        AcceptedSockets accepted;
        TcpListener listener(
            io, {"127.0.0.1", 0}, accepted.handler(false),
            {.maxStrangers = 3, .maxStrangersPerAddress = 2, .displaceAfter = 300ms});
        RawClient a(io, listener.port(), "127.0.0.1");
        // Waiting after each client makes the index in held the order of age, on which
        // expectedVictim relies.
        ASSERT_TRUE(runUntil(io, [&] { return accepted.held.size() == 1; }));
        RawClient b(io, listener.port(), "127.0.0.2");
        ASSERT_TRUE(runUntil(io, [&] { return accepted.held.size() == 2; }));
        RawClient b2(io, listener.port(),
                     std::string(c.from) == "127.0.0.2" ? "127.0.0.2" : "127.0.0.4");
        ASSERT_TRUE(runUntil(io, [&] { return accepted.held.size() == 3; }));

        // Too young to give way: the newcomer is refused.
        RawClient early(io, listener.port(), c.from);
        EXPECT_EQ(early.readLine(), "@error \"too many connections\"");

        // Runs past displaceAfter, 350 ms against 300, so that all three strangers are old enough
        // to give way.
        test::runFor(io, 350ms);
        RawClient late(io, listener.port(), c.from);
        // Entries stay in held after displacement, so the newcomer makes four, while the listener
        // still counts three strangers: one came and one went.
        ASSERT_TRUE(runUntil(io, [&] { return accepted.held.size() == 4; }));
        EXPECT_EQ(accepted.displaced(), 1u);
        EXPECT_TRUE(accepted.held[c.expectedVictim]->displaced);
        EXPECT_EQ(listener.strangers(), 3u);
    }
}

TEST(TcpListener, SlotsMayOutliveTheListener) {
    boost::asio::io_context io;
    // Declared outside the block, so the slots are still there when the listener is destroyed at
    // its end. The sockets are not kept: a slot alone holds its place.
    std::vector<ConnectionSlot> kept;
    {
        TcpListener listener(io, {"127.0.0.1", 0},
                             [&](boost::asio::ip::tcp::socket, ConnectionSlot slot) {
                                 kept.push_back(std::move(slot));
                             });
        RawClient first(io, listener.port());
        RawClient second(io, listener.port());
        ASSERT_TRUE(runUntil(io, [&] { return kept.size() == 2; }));
        // One slot of each kind is left, so both ways of giving a place back are run.
        kept[0].admit();
    }
    kept.clear(); // a stranger and an admitted one give their places back to a listener gone
}

} // namespace
} // namespace kx::net
