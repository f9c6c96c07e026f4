// The listener's cap: connections beyond it are told why and closed, one log
// line marks a burst of refusals, and a place freed is taken again.
#include "net/TcpListener.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "LoopTestSupport.h"

namespace kx::net {
namespace {

using test::RawClient;
using test::runUntil;

TEST(TcpListener, RefusesConnectionsBeyondItsCapUntilOneCloses) {
    boost::asio::io_context io;
    std::vector<std::pair<boost::asio::ip::tcp::socket, ConnectionSlot>> held;
    TcpListener listener(
        io, {"127.0.0.1", 0},
        [&](boost::asio::ip::tcp::socket socket, ConnectionSlot slot) {
            held.emplace_back(std::move(socket), std::move(slot));
        },
        2);
    RawClient first(io, listener.port());
    RawClient second(io, listener.port());
    ASSERT_TRUE(runUntil(io, [&] { return held.size() == 2; }));
    EXPECT_EQ(listener.openConnections(), 2u);

    test::LogCapture log;
    std::vector<std::unique_ptr<RawClient>> refused;
    for (int i = 0; i < 5; ++i) {
        refused.push_back(std::make_unique<RawClient>(io, listener.port()));
        EXPECT_EQ(refused.back()->readLine(), "@error \"too many connections\"");
        EXPECT_TRUE(refused.back()->waitClosed());
    }
    const auto lines = log.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.find("refusing new ones") != std::string::npos;
                            }),
              1)
        << "one line for the whole burst";
    EXPECT_EQ(held.size(), 2u);

    held.erase(held.begin()); // its slot goes with it
    EXPECT_EQ(listener.openConnections(), 1u);
    RawClient third(io, listener.port());
    ASSERT_TRUE(runUntil(io, [&] { return held.size() == 2; }));
}

TEST(TcpListener, SlotsMayOutliveTheListener) {
    boost::asio::io_context io;
    ConnectionSlot kept;
    {
        TcpListener listener(
            io, {"127.0.0.1", 0},
            [&](boost::asio::ip::tcp::socket, ConnectionSlot slot) { kept = std::move(slot); });
        RawClient client(io, listener.port());
        ASSERT_TRUE(runUntil(io, [&] { return listener.openConnections() == 1; }));
    }
    kept = ConnectionSlot(); // frees a place under a listener that is gone
}

} // namespace
} // namespace kx::net
