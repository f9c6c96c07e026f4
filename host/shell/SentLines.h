// The order of the lines the shell's connections on one loop have sent and
// not handed on yet: one posted call hands on a run of them, where a call
// each would take the loop's lock twice a line (a widget event sends a score
// of lines).
#pragma once

#include <cstddef>
#include <deque>
#include <memory>

#include <boost/asio/io_context.hpp>

namespace kx::host {

class ShellConnection;

// One per loop (boost::asio::use_service), on the loop's thread. Keeps the
// order of the lines and connection events of all the loop's connections
// among themselves; lines sent in one turn of the loop are handed on
// together, before work posted by others in between.
class SentLines final : public boost::asio::io_context::service {
public:
    static boost::asio::io_context::id id;

    explicit SentLines(boost::asio::io_context& loop);

    // The connection's oldest line (event 0) or its connection event goes
    // next after those added before, on a later turn of the loop; nothing
    // once the connection is gone.
    void add(std::weak_ptr<ShellConnection> connection, int event = 0);

private:
    struct Entry {
        std::weak_ptr<ShellConnection> connection;
        int event;
    };
    struct HandOn;

    void shutdown() override {}
    void post();
    void handOn();

    boost::asio::io_context& loop_;
    std::deque<Entry> entries_;
    bool posted_ = false; // a call is posted that has not started yet
};

} // namespace kx::host
